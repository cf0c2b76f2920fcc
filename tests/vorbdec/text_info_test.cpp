// The text fields behind DmGetInfo2: which Vorbis comment fills which field,
// and cutting long UTF-8 values at a character boundary.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "expected_texts.h"
#include "ogg_fixture.h"
#include "text_fields.h"
#include "text_info.h"
#include "vorbis_module.h"

using namespace testing_support;
using namespace vorbis_testing;

namespace {

// Each case gives a text and the number of its bytes that must survive the copy.
TEST(TextField, CutsBeforeTheCharacterThatDoesNotFit) {
    const std::string euro = "\xE2\x82\xAC";   // 3 bytes
    const std::string smile = "\xF0\x9F\x98\x80";  // 4 bytes
    struct Case {
        std::string text;
        std::size_t kept;
    };
    // A field keeps at most 511 bytes, since the last one holds the closing zero. One letter and
    // 170 three-byte characters make exactly 511; two letters and 169 make 509, and one more would
    // need 512. Likewise 509 + 4 passes the limit and loses the whole character, while 507 + 4
    // fits and just the y goes.
    const Case cases[] = {
        {"short", 5},
        {std::string(511, 'a'), 511},
        {std::string(600, 'a'), 511},
        {"a" + [&] { std::string s; for (int i = 0; i < 200; ++i) s += euro; return s; }(), 511},
        {"ab" + [&] { std::string s; for (int i = 0; i < 200; ++i) s += euro; return s; }(), 509},
        {std::string(509, 'x') + smile, 509},
        {std::string(507, 'x') + smile + "y", 511},
        {std::string(510, 'x') + "\xC3\xA9", 510},
    };
    for (const Case& c : cases) {
        char field[DM_TEXT_FIELD_SIZE];
        // Filled with non-zero bytes, so the zero that strlen finds must have been written by
        // CopyTextField.
        std::memset(field, '#', sizeof field);
        dmkit::CopyTextField(field, sizeof field, c.text);
        EXPECT_EQ(std::strlen(field), c.kept) << c.text.size() << " bytes";
        EXPECT_EQ(std::string(field), c.text.substr(0, c.kept));
    }
}

struct Tagged {
    std::vector<std::string> options;
    DmTextInfo expect;
};

TEST(TextInfo, FieldsComeFromTheComments) {
    TempDir dir;
    // 2 + 300 * 2 = 602 bytes. Two letters and 254 characters make 510 and the next would need
    // 512, hence the 510 below.
    const std::string longTitle = "ab" + [] { std::string s; for (int i = 0; i < 300; ++i) s += "\xC3\xA9"; return s; }();
    // DESCRIPTION wins over COMMENT for the description, COMMENT fills it when it stands alone,
    // and lower-case names match too.
    const Tagged cases[] = {
        {{"-t", "Ti\xC3\xBCtel", "-a", "Artist", "-l", "Album", "-G", "Genre", "-d", "1999-05", "-c",
          "COPYRIGHT=(c) Someone", "-c", "DESCRIPTION=The description", "-c", "COMMENT=not this one"},
         Texts("Ti\xC3\xBCtel", "Artist", "Album", "(c) Someone", "The description", "Genre", "1999-05")},
        {{"-c", "comment=Only a comment", "-c", "artist=lower-case names"},
         Texts("", "lower-case names", "", "", "Only a comment", "", "")},
        {{"-t", longTitle}, Texts(longTitle.substr(0, 510).c_str(), "", "", "", "", "", "")},
        {{}, Texts("", "", "", "", "", "", "")},
    };
    int n = 0;
    for (const Tagged& c : cases) {
        SCOPED_TRACE(n);
        const std::string path = EncodeOgg(dir, "tags" + std::to_string(n++) + ".ogg", ToneWav(1, 8000, 800), c.options);
        vorbdec::VorbisModule m;
        ASSERT_TRUE(m.SetInputName(path.c_str()));
        ASSERT_TRUE(m.Open());
        void* info = nullptr;
        ASSERT_TRUE(m.GetInfo2(&info));
        EXPECT_STREQ(static_cast<DmTextInfo*>(info)->Title, "") << "nothing before the stream is read";
        ASSERT_TRUE(m.InitStream());
        ASSERT_TRUE(m.GetInfo2(&info));
        // The caller gets the address of the module's own record, not of a copy.
        ASSERT_EQ(info, &m.textInfo());
        ExpectTexts(*static_cast<DmTextInfo*>(info), c.expect);
    }
}

}  // namespace
