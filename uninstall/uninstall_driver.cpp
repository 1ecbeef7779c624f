#include "uninstall/uninstall_driver.h"

#include <string>

#include "common/dialog_box.h"
#include "shell_and_registry/registry_entries.h"
#include "uninstall/installation.h"
#include "uninstall/path_lines.h"
#include "uninstall/removal.h"
#include "common/run_log.h"
#include "uninstall/uninstall_ids.h"

namespace {

struct DoneTexts {
    std::string summary;
    std::string list;
};

void Tell(const std::string& text) {
    ::Tell(kUninstallCaption, text);
}

INT_PTR CALLBACK ConfirmDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG)
        SetDlgItemTextA(dialog, IDC_CONFIRM_TEXT, reinterpret_cast<const char*>(lParam));
    return OkCancelDialogProc(dialog, message, wParam, lParam);
}

INT_PTR CALLBACK DoneDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        const DoneTexts* texts = reinterpret_cast<const DoneTexts*>(lParam);
        SetDlgItemTextA(dialog, IDC_DONE_TEXT, texts->summary.c_str());
        SetDlgItemTextA(dialog, IDC_KEPT_LIST, texts->list.c_str());
        CenterDialog(dialog);
        return TRUE;
    }
    if (message == WM_COMMAND && (wParam == IDOK || wParam == IDCANCEL))
        EndDialog(dialog, 1);
    return FALSE;
}

// A dialog's lines end in CR LF; stderr and the log take LF.
std::string WithNewlines(std::string text) {
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;)
        text.erase(at, 1);
    return text;
}

const char* WhyRefused(Refusal refusal) {
    switch (refusal) {
    case Refusal::NotAFullPath:
        return "It is not a full path of a folder";
    case Refusal::DriveRoot:
        return "It is the root of a drive";
    case Refusal::WindowsFolder:
        return "It is the Windows folder or lies in it";
    case Refusal::UserProfile:
        return "It is your profile folder";
    case Refusal::SharedFolder:
        return "It holds files of the system or of other users";
    case Refusal::None:
        break;
    }
    return "";
}

DoneTexts DoneTextsOf(const char* dir, const RemovalReport& report) {
    DoneTexts texts;
    if (!report.failed.empty()) {
        texts.summary =
            std::string(kDisplayName) + " could not be removed completely from:\n" +
            PathLines(dir) +
            (report.entryStays ? "\nThe uninstall entry stays, and so does the uninstaller: run it "
                                 "again once that is mended."
                               : "\nClose the programs that use what is listed, then run the "
                                 "uninstaller again.");
        texts.list = "Not removed:\r\n" + report.failed;
        if (!report.kept.empty())
            texts.list += "\r\nKept, as they are not Trawlix's as installed:\r\n" + report.kept;
    } else if (!report.kept.empty()) {
        texts.summary = std::string(kDisplayName) + " was removed from:\n" + PathLines(dir) +
                        "\nThese are not Trawlix's as it installed them, and were kept:";
        texts.list = report.kept;
    } else {
        texts.summary = std::string(kDisplayName) + " was removed from:\n" + PathLines(dir);
        texts.list = "Nothing was kept.";
    }
    return texts;
}

} // namespace

int UninstallDriver(HINSTANCE instance, const char* fromDir) {
    LogStep(std::string("Trawlix uninstall: ") + (runLog.silent ? "silent" : "with dialogs"));
    Installation installation;
    if (!FindInstallation(fromDir, &installation)) {
        Tell(std::string(kDisplayName) + " is not installed.");
        return EndRun(kUninstallDone);
    }
    const char* dir = installation.dir;
    LogStep(std::string("directory: ") + dir);
    Refusal refusal = RefusalFor(dir);
    if (refusal != Refusal::None) {
        Tell(std::string(kDisplayName) + " can't be removed from:\n" + PathLines(dir) + "\n" +
             WhyRefused(refusal) + ". Nothing was removed.");
        return EndRun(kUninstallRefused);
    }
    // None of its files is left to ask about: what is (links into the folder, emptied folders, the
    // entry) goes, or nothing would ever remove it.
    if (!ProductPresent(dir)) {
        RemovalReport report;
        RemoveInstallation(installation, &report);
        std::string notice = std::string(kDisplayName) + " is not installed in:\n" + PathLines(dir);
        if (!report.failed.empty())
            notice += "\nThese could not be removed:\n" + report.failed;
        if (!report.kept.empty())
            notice += "\nKept, as they are not Trawlix's as installed:\n" + report.kept;
        Tell(notice);
        return EndRun(report.failed.empty() ? kUninstallDone : kUninstallPartial);
    }

    if (!runLog.silent) {
        std::string question =
            "Remove " + std::string(kDisplayName) + " from this folder?\n\n" + PathLines(dir);
        INT_PTR answer =
            DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_CONFIRM_REMOVAL), nullptr,
                            ConfirmDialogProc, reinterpret_cast<LPARAM>(question.c_str()));
        if (answer == -1) {
            Tell("The uninstaller could not show its dialogs. Nothing was removed.");
            return EndRun(kUninstallRefused);
        }
        if (answer == 0)
            return EndRun(kUninstallDeclined);
    }

    RemovalReport report;
    RemoveInstallation(installation, &report);
    DoneTexts texts = DoneTextsOf(dir, report);
    if (!runLog.silent)
        DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_REMOVAL_DONE), nullptr, DoneDialogProc,
                        reinterpret_cast<LPARAM>(&texts));
    else if (report.failed.empty() && report.kept.empty())
        LogStep(texts.summary);
    else
        Tell(texts.summary + "\n" + WithNewlines(texts.list));
    return EndRun(report.failed.empty() ? kUninstallDone : kUninstallPartial);
}
