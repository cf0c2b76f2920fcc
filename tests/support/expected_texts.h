// The seven text fields behind DmGetInfo2, as a test expects them.
#pragma once

#include "dmod.h"

namespace testing_support {

// A block with the given texts (each must fit its field).
DmTextInfo Texts(const char* title, const char* author, const char* album, const char* copyright,
                 const char* description, const char* genre, const char* year);

// Each field as expected, named in a failure.
void ExpectTexts(const DmTextInfo& got, const DmTextInfo& want);

}  // namespace testing_support
