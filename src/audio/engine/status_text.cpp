/*
 * Builds the text once, in the constructor, from PortAudio's five known callback flags. Each word
 * is appended into the fixed array, cut short instead of growing.
 */
#include "audio/engine/status_text.h"

#include <cstdio>

#include <portaudio.h>

namespace tarvio {

StatusText::StatusText(unsigned long flags) noexcept {
    if (flags & paInputUnderflow)
        append_("input underflow");
    if (flags & paInputOverflow)
        append_("input overflow");
    if (flags & paOutputUnderflow)
        append_("output underflow");
    if (flags & paOutputOverflow)
        append_("output overflow");
    if (flags & paPrimingOutput)
        append_("priming output");
    unsigned long known =
        paInputUnderflow | paInputOverflow | paOutputUnderflow | paOutputOverflow | paPrimingOutput;
    // Unknown bits, or no known flag at all, add their hex value: flags 0 gives "flags 0x0", so
    // the text is never empty.
    if ((flags & ~known) != 0 || length_ == 0) {
        char other[32];
        std::snprintf(other, sizeof other, "flags 0x%lx", flags & ~known);
        append_(other);
    }
}

void StatusText::append_(const char* word) noexcept {
    if (length_ > 0)
        append_raw_(", ");
    append_raw_(word);
}

void StatusText::append_raw_(const char* word) noexcept {
    // Stops one short of the array's end so the terminator always fits.
    while (*word != '\0' && length_ + 1 < text_.size())
        text_[length_++] = *word++;
    text_[length_] = '\0';
}

}  // namespace tarvio
