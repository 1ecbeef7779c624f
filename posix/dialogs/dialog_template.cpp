#include "posix/dialogs/dialog_template.h"

#include "resources/window_styles.h"

namespace {

// Reads little-endian fields from a byte range, remembering any read past its end.
class TemplateReader {
public:
    TemplateReader(const BYTE* data, size_t size) : data_(data), size_(size) {}

    bool failed() const { return failed_; }

    WORD Word() {
        if (!Has(2))
            return 0;
        WORD value = WORD(data_[pos_] | data_[pos_ + 1] << 8);
        pos_ += 2;
        return value;
    }

    DWORD Dword() {
        WORD low = Word();
        WORD high = Word();
        return DWORD(low) | DWORD(high) << 16;
    }

    short Short() { return short(Word()); }

    BYTE Byte() {
        if (!Has(1))
            return 0;
        return data_[pos_++];
    }

    // A zero-terminated UTF-16 string.
    std::string String() {
        std::string text;
        for (WORD unit = Word(); !failed_ && unit != 0; unit = Word())
            text.push_back(unit < 0x100 ? char(unit) : '?');
        return text;
    }

    DialogNameOrId NameOrId() {
        DialogNameOrId field;
        if (Has(2) && data_[pos_] == 0xFF && data_[pos_ + 1] == 0xFF) {
            pos_ += 2;
            field.isId = true;
            field.id = Word();
        } else {
            field.name = String();
        }
        return field;
    }

    std::vector<BYTE> Bytes(size_t count) {
        if (!Has(count))
            return {};
        std::vector<BYTE> bytes(data_ + pos_, data_ + pos_ + count);
        pos_ += count;
        return bytes;
    }

    // Offsets are counted from the template's start, which Windows keeps DWORD-aligned.
    void AlignToDword() { pos_ = (pos_ + 3) & ~size_t(3); }

private:
    bool Has(size_t count) {
        if (failed_ || pos_ > size_ || size_ - pos_ < count) {
            failed_ = true;
            return false;
        }
        return true;
    }

    const BYTE* data_;
    size_t size_;
    size_t pos_ = 0;
    bool failed_ = false;
};

void ReadControl(TemplateReader& in, bool extended, DialogControl& control) {
    in.AlignToDword();
    if (extended) {
        control.helpId = in.Dword();
        control.exStyle = in.Dword();
        control.style = in.Dword();
    } else {
        control.style = in.Dword();
        control.exStyle = in.Dword();
    }
    control.x = in.Short();
    control.y = in.Short();
    control.cx = in.Short();
    control.cy = in.Short();
    control.id = extended ? in.Dword() : in.Word();
    control.windowClass = in.NameOrId();
    control.text = in.NameOrId();
    WORD extraCount = in.Word();
    control.creationData = in.Bytes(extraCount);
}

} // namespace

bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate* result) {
    if (data == nullptr || result == nullptr)
        return false;
    TemplateReader in(static_cast<const BYTE*>(data), size);
    DialogTemplate dialog;
    WORD first = in.Word();
    WORD second = in.Word();
    dialog.extended = first == 1 && second == 0xFFFF;
    if (dialog.extended) {
        dialog.helpId = in.Dword();
        dialog.exStyle = in.Dword();
        dialog.style = in.Dword();
    } else {
        dialog.style = DWORD(first) | DWORD(second) << 16;
        dialog.exStyle = in.Dword();
    }
    WORD count = in.Word();
    dialog.x = in.Short();
    dialog.y = in.Short();
    dialog.cx = in.Short();
    dialog.cy = in.Short();
    dialog.menu = in.NameOrId();
    dialog.windowClass = in.NameOrId();
    dialog.title = in.String();
    if (dialog.style & DS_SETFONT) {
        dialog.hasFont = true;
        dialog.pointSize = in.Word();
        if (dialog.extended) {
            dialog.fontWeight = in.Word();
            dialog.fontItalic = in.Byte();
            dialog.fontCharset = in.Byte();
        }
        dialog.fontName = in.String();
    }
    if (in.failed())
        return false;
    // Controls are added as they are read, so a forged count cannot ask for a huge allocation.
    for (WORD i = 0; i < count && !in.failed(); ++i) {
        DialogControl control;
        ReadControl(in, dialog.extended, control);
        dialog.controls.push_back(std::move(control));
    }
    if (in.failed())
        return false;
    *result = std::move(dialog);
    return true;
}
