// The terminal sizes the installer's dialogs are shown and checked at: the common default, a
// roomier one, and the smallest on which all five dialogs still show whole (a test checks that
// they do there and that a cell less either way clips one).
#pragma once

struct DesktopSize {
    int cols;
    int rows;
};

constexpr DesktopSize kDefaultTerminal{80, 24};
constexpr DesktopSize kRoomyTerminal{100, 30};
constexpr DesktopSize kSmallestWholeTerminal{66, 19};
constexpr DesktopSize kShownTerminals[] = {kDefaultTerminal, kRoomyTerminal,
                                           kSmallestWholeTerminal};
