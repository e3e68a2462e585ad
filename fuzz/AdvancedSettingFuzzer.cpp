// Advanced-setting text as a pen receives it from Java: any bytes, invalid
// UTF-8 and embedded zeros included, through SetAdvancedSetting and through
// the tokenizer it is built on, with delimiters from the input as well.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "FuzzPen.h"
#include "platform/String.h"

using namespace Kelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz::FuzzInput in(data, size);
    const std::string delimiters = in.Bytes(8);
    const std::string text = in.Rest();

    Fuzz::FuzzPen pen;
    String setting;
    if (setting.Construct(text.c_str())) {
        pen.SetAdvancedSetting(&setting);
        String* stored = pen.GetAdvancedSetting();
        if (stored) (void)stored->GetLength();
        pen.SetAdvancedSetting(&setting);  // a second time over the stored text
    }
    String shell;  // never constructed
    pen.SetAdvancedSetting(&shell);
    pen.SetAdvancedSetting(nullptr);

    // Token until the text runs out: every call must shorten it, so a loop
    // that does not end is a finding (the run's timeout catches it).
    String rest;
    if (rest.Construct(text.c_str())) {
        String token;
        const char* delims = delimiters.c_str();
        while (rest.Token(delims, &token)) {
            (void)token.GetLength();
            (void)token.GetUTF8Size();
            char small[4];
            token.GetUTF8(small, sizeof small);
        }
        rest.Token(";", nullptr);
    }
    String empty;
    String out;
    empty.Token(";", &out);
    return 0;
}
