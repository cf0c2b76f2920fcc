// The reader object before it plays: the file's attributes under their
// native names, the PCM format record, refusals, and the text conversions
// between the module side and the reader's wide characters.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "media_fixture.h"
#include "recording_callback.h"
#include "wide_text.h"

using namespace media_testing;
using namespace reader_testing;
using testing_support::TempDir;

namespace {

// What one query gave back. After a failure just result counts; name, number, text and valueBytes
// keep their defaults.
struct Answer {
    wma::HResult result;
    std::u16string name;
    std::int32_t type = -1;
    std::uint32_t number = 0;
    std::u16string text;
    std::uint16_t valueBytes = 0;
};

// Asks for one attribute. Capacities go in as the room offered and come back as the size used or
// needed: the name's in 16-bit units, the value's in bytes. valueCapacity must not exceed 512, the
// size of the local buffer; smaller values let a test provoke cuts and refusals.
Answer Query(wma::WmaReader& reader, std::uint16_t index, std::uint16_t valueCapacity = 512) {
    char16_t name[1024] = {};
    std::uint8_t value[512] = {};
    std::uint16_t nameCapacity = 1024;
    Answer a;
    a.result = reader.QueryAttribute(index, name, &nameCapacity, &a.type, value, &valueCapacity);
    // Negative results are failures, so the buffers are not read after one.
    if (a.result < 0) return a;
    a.name = name;
    a.valueBytes = valueCapacity;
    if (a.type == wma::kTypeText) {
        a.text.assign(reinterpret_cast<const char16_t*>(value));
    } else {
        // Numbers and booleans are both read as four bytes.
        std::memcpy(&a.number, value, 4);
    }
    return a;
}

// Every attribute by name, as a module walks them.
std::map<std::u16string, Answer> AllAttributes(wma::WmaReader& reader, std::size_t* missing = nullptr) {
    std::uint16_t count = 0;
    EXPECT_EQ(reader.QueryAttributeCount(&count), wma::kOk);
    std::map<std::u16string, Answer> all;
    for (std::uint16_t i = 0; i < count; ++i) {
        Answer a = Query(reader, i);
        // The count covers attributes this file lacks as well, so such an index is skipped and not
        // taken as a failure. The tally is added to, so the caller must start it at zero.
        if (a.result == wma::kNotImplemented) {
            if (missing != nullptr) ++*missing;
            continue;
        }
        EXPECT_EQ(a.result, wma::kOk) << "attribute " << i;
        all[a.name] = a;
    }
    return all;
}

// The callback counts one reference of its own; a living reader adds a second. Readers are locals
// of the tests and so are gone before the callback and the directory.
class ReaderAttributes : public ::testing::Test {
protected:
    TempDir dir;
    RecordingCallback callback;
};

// ffmpeg writes the native names; FFmpeg reads some back under its own
// (artist, album...); the reader answers the native ones again.
TEST_F(ReaderAttributes, NativeNamesNumbersAndTexts) {
    const std::string path = EncodeTone(dir, "tagged.wma", {44100, 2, 2.0},
                                        {"-c:a", "wmav2", "-b:a", "96k", "-metadata", "Title=Der Titel \xC3\xA4",
                                         "-metadata", "Author=An Author", "-metadata", "WM/AlbumTitle=An Album",
                                         "-metadata", "Copyright=(c) 2001", "-metadata", "Description=About it",
                                         "-metadata", "WM/Genre=Ambient", "-metadata", "WM/Year=2001"});
    auto reader = OpenWma(path, callback);
    ASSERT_TRUE(reader);
    EXPECT_EQ(callback.references.load(), 2u) << "the reader holds the callback";

    const auto all = AllAttributes(*reader);
    ASSERT_EQ(all.count(u"Duration"), 1u);
    EXPECT_EQ(all.at(u"Duration").type, wma::kTypeNumber);
    // Duration is in milliseconds: 2.0 s of tone is about 2000, with some slack for the coder's
    // whole frames.
    EXPECT_NEAR(all.at(u"Duration").number, 2000, 50);
    EXPECT_EQ(all.at(u"Bitrate").type, wma::kTypeNumber);
    EXPECT_GT(all.at(u"Bitrate").number, 90000u);
    EXPECT_EQ(all.at(u"Seekable").type, wma::kTypeBoolean);
    EXPECT_EQ(all.at(u"Seekable").number, 1u);
    const std::pair<const char16_t*, const char16_t*> texts[] = {
        {u"Title", u"Der Titel \u00E4"}, {u"Author", u"An Author"},   {u"WM/AlbumTitle", u"An Album"},
        {u"Copyright", u"(c) 2001"},     {u"Description", u"About it"}, {u"WM/Genre", u"Ambient"},
        {u"WM/Year", u"2001"},
    };
    for (const auto& [name, text] : texts) {
        ASSERT_EQ(all.count(name), 1u);
        EXPECT_EQ(all.at(name).type, wma::kTypeText);
        EXPECT_TRUE(all.at(name).text == text);
        // The size counts bytes and includes the closing zero: "An Album" has 8 characters, so (8
        // + 1) * 2 = 18.
        EXPECT_EQ(all.at(name).valueBytes, (std::char_traits<char16_t>::length(text) + 1) * 2);
    }

    reader.reset();
    EXPECT_EQ(callback.references.load(), 1u) << "released with the reader";
}

TEST_F(ReaderAttributes, WhatTheFileLacksIsNotImplementedAndLongTextIsCutWhole) {
    const std::string untagged = EncodeTone(dir, "plain.wma", {22050, 1, 1.0}, {"-c:a", "wmav1"});
    auto plain = OpenWma(untagged, callback);
    ASSERT_TRUE(plain);
    std::size_t missing = 0;
    const auto all = AllAttributes(*plain, &missing);
    // Three answers and seven gaps make ten indexes, 0 to 9, whatever the file holds.
    EXPECT_EQ(all.size(), 3u) << "Duration, Bitrate, Seekable";
    EXPECT_EQ(missing, 7u) << "the seven texts";

    // 300 characters of two bytes each, and a pair that a cut must not split.
    std::string title;
    for (int i = 0; i < 300; ++i) title += "\xC3\xA9";
    const std::string path = EncodeTone(dir, "long.wma", {22050, 1, 1.0},
                                        {"-c:a", "wmav1", "-metadata", "Title=" + title, "-metadata",
                                         "Author=ab\xF0\x9F\x8E\xB5"});
    auto reader = OpenWma(path, callback);
    ASSERT_TRUE(reader);
    const auto tagged = AllAttributes(*reader);
    // Query offers 512 bytes, which is 256 units: 255 characters and the zero.
    EXPECT_EQ(tagged.at(u"Title").text, std::u16string(255, u'\u00E9')) << "511 bytes and the terminator";
    // Index 4 is Author: two letters, a surrogate pair and the zero are 5 units, or 10 bytes.
    // Eight bytes would have room for half the pair, so the cut falls before it.
    EXPECT_EQ(Query(*reader, 4, 8).text, u"ab") << "the pair does not fit in 8 bytes with the zero";
    EXPECT_EQ(Query(*reader, 4, 10).text, u"ab\U0001F3B5");
    // Text is shortened to fit, but a number is refused, as part of one would be a wrong value.
    EXPECT_EQ(Query(*reader, 0, 2).result, wma::kBufferTooSmall) << "a number needs four bytes";
    char16_t name[4];
    std::uint16_t nameCapacity = 4, valueCapacity = 512;
    std::int32_t type = 0;
    std::uint8_t value[512];
    EXPECT_EQ(reader->QueryAttribute(0, name, &nameCapacity, &type, value, &valueCapacity), wma::kBufferTooSmall);
    // The refusal reports the room needed in characters, so a caller can come back with a larger
    // buffer.
    EXPECT_EQ(nameCapacity, 9u) << "\"Duration\" and its zero";
    // One past the last index, 9.
    EXPECT_EQ(reader->QueryAttribute(10, name, &nameCapacity, &type, value, &valueCapacity), wma::kInvalidArg);
}

TEST_F(ReaderAttributes, FormatRecordIsTheDeliveredPcm) {
    const std::string path = EncodeTone(dir, "mono.wma", {48000, 1, 1.0}, {"-c:a", "wmav2"});
    auto reader = OpenWma(path, callback);
    ASSERT_TRUE(reader);
    std::uint8_t record[18];
    // A non-zero fill shows that the reader writes the zero field at the end itself.
    std::memset(record, 0xEE, sizeof record);
    EXPECT_EQ(reader->QueryFormat(record, 17), wma::kInvalidArg);
    ASSERT_EQ(reader->QueryFormat(record, 18), wma::kOk);
    const Bytes r(record, record + 18);
    // In order: PCM tag, channels, rate, bytes per second (48000 * 1 * 2 = 96000), bytes per
    // frame, bits per sample, and no extra bytes.
    EXPECT_EQ(testing_support::Le16At(r, 0), 1u);
    EXPECT_EQ(testing_support::Le16At(r, 2), 1u);
    EXPECT_EQ(testing_support::Le32At(r, 4), 48000u);
    EXPECT_EQ(testing_support::Le32At(r, 8), 96000u);
    EXPECT_EQ(testing_support::Le16At(r, 12), 2u);
    EXPECT_EQ(testing_support::Le16At(r, 14), 16u);
    EXPECT_EQ(testing_support::Le16At(r, 16), 0u);
}

TEST_F(ReaderAttributes, OpenRefusesWhatIsNoWmaFile) {
    // Sound that is valid but in another container, so the refusal is about the format and not
    // about damage.
    const std::string flac = EncodeTone(dir, "tone.flac", {22050, 1, 0.5}, {"-c:a", "flac"});
    testing_support::WriteFile(dir.File("text.wma"), Bytes(3000, 'x'));
    wma::HResult result = 0;
    EXPECT_FALSE(OpenWma(dir.File("missing.wma"), callback, &result));
    EXPECT_EQ(result, wma::kFileNotFound);
    EXPECT_FALSE(OpenWma(flac, callback, &result));
    EXPECT_EQ(result, wma::kInvalidData) << "the ASF demuxer only";
    EXPECT_FALSE(OpenWma(dir.File("text.wma"), callback, &result));
    EXPECT_EQ(result, wma::kInvalidData);

    wma::WmaReader* reader = nullptr;
    // A high surrogate followed by the end of the text has no UTF-8 form, so the name cannot be
    // converted.
    const char16_t loneSurrogate[] = {u'a', 0xD800, 0};
    EXPECT_EQ(OpenReader(loneSurrogate, &callback, &reader, 0), wma::kInvalidArg);
    // The test makes no x.wma, yet the answer is not kFileNotFound: a bad argument is reported
    // ahead of the missing file.
    EXPECT_EQ(OpenReader(u"x.wma", &callback, &reader, 1), wma::kInvalidArg);
    EXPECT_EQ(OpenReader(u"x.wma", nullptr, &reader, 0), wma::kInvalidArg);
    EXPECT_EQ(reader, nullptr);
    EXPECT_EQ(callback.references.load(), 1u) << "no reference kept by a refusal";
}

TEST(WideText, ConvertsValidTextRefusesBrokenTextAndCarriesAnyFileName) {
    EXPECT_EQ(platform::WidenUtf8("a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x8E\xB5"), std::u16string(u"a\u00E4\u20AC\U0001F3B5"));
    EXPECT_EQ(platform::NarrowToUtf8(u"a\u00E4\u20AC\U0001F3B5"), std::string("a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x8E\xB5"));
    // In turn: a stray continuation byte, a cut sequence, overlong forms of two and three bytes,
    // an encoded surrogate, a value above U+10FFFF, and a byte UTF-8 does not use.
    for (const char* broken : {"\x80", "\xC3", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"}) {
        EXPECT_FALSE(platform::WidenUtf8(broken)) << static_cast<int>(static_cast<unsigned char>(broken[0]));
    }
    const char16_t lone[] = {u'x', 0xDC00};
    EXPECT_FALSE(platform::NarrowToUtf8(std::u16string_view(lone, 2)));
    const char16_t cutPair[] = {u'x', 0xD83C};
    EXPECT_FALSE(platform::NarrowToUtf8(std::u16string_view(cutPair, 2)));

    // File names: every byte string comes back the same; text that is UTF-8
    // widens as text does.
    for (const std::string name : {"caf\xC3\xA9", "caf\xE9", "\xC3", "\xC0\xAF", "\xED\xB2\x80", "\xFF\xFE\x80x",
                                   "a\xF0\x9F\x8E\xB5"}) {
        // The bytes ED B2 80 would decode to the surrogate DC80, which narrows to the single byte
        // 80. They must be carried one by one to come back as three.
        const std::u16string wide = platform::WidenFileName(name);
        EXPECT_EQ(platform::NarrowFileName(wide), name) << name;
        if (const auto text = platform::WidenUtf8(name)) {
            EXPECT_EQ(wide, *text) << name;
        }
    }
    // A byte that is not part of valid UTF-8 travels as 0xDC00 plus its value: E9 becomes DCE9.
    EXPECT_EQ(platform::WidenFileName("caf\xE9"), std::u16string(u"caf\xDCE9"));
    // DC7F would stand for the byte 7F, which is plain ASCII and is not carried this way, so
    // narrowing refuses it.
    const char16_t noByte[] = {u'x', 0xDC7F};
    EXPECT_FALSE(platform::NarrowFileName(std::u16string_view(noByte, 2)));
    EXPECT_FALSE(platform::NarrowFileName(std::u16string_view(cutPair, 2)));

    // The limit is in bytes with no room set aside for a zero: 3 would split the two-byte
    // character, 4 takes it whole.
    EXPECT_EQ(platform::CutUtf8("ab\xC3\xA4", 3), "ab");
    EXPECT_EQ(platform::CutUtf8("ab\xC3\xA4", 4), "ab\xC3\xA4");
    // Here the limit counts 16-bit units, and the pair takes two: 1 + 2 = 3.
    EXPECT_EQ(platform::CutUtf16(u"a\U0001F3B5", 2), u"a");
    EXPECT_EQ(platform::CutUtf16(u"a\U0001F3B5", 3), u"a\U0001F3B5");
}

}  // namespace
