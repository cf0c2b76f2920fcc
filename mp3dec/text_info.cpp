/*
 * Fills the text fields one by one from two optional ID3 tags. For each field FillTextInfo
 * supplies a lookup that asks V2Tag first and V1Tag only when that has nothing. Throughout,
 * nullopt stands for a missing value and empty text is turned into it, which is what lets one
 * source fall back to the next. Text is copied into new strings, so the library keeps ownership of
 * its tags.
 */
#include "text_info.h"

#include <strings.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "id3_genres.h"
#include "text_fields.h"

namespace mp3dec {

namespace {

std::optional<std::string> Text(const mpg123_string* s) {
    if (s == nullptr || s->p == nullptr || s->fill == 0) return std::nullopt;
    // fill is only an upper bound, as it can include the terminating zero. The text ends at the
    // first zero, and one that holds nothing else counts as missing.
    std::string text(s->p, strnlen(s->p, s->fill));
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<std::string> FrameText(const mpg123_id3v2& v2, const char* id) {
    for (std::size_t i = 0; i < v2.texts; ++i) {
        // Frame ids are four characters without a terminator, hence memcmp. The first frame with
        // the id decides: if its text is empty, later ones are not tried.
        if (std::memcmp(v2.text[i].id, id, 4) == 0) return Text(&v2.text[i].text);
    }
    return std::nullopt;
}

// A user text frame (TXXX) by its description, which some taggers (ffmpeg)
// use for the comment.
std::optional<std::string> ExtraText(const mpg123_id3v2& v2, std::string_view description) {
    for (std::size_t i = 0; i < v2.extras; ++i) {
        const auto name = Text(&v2.extra[i].description);
        // Comparing the sizes first makes this a match of the whole description, not of a prefix.
        // Case is ignored, so "COMMENT" is found as well.
        if (name && name->size() == description.size() &&
            strncasecmp(name->c_str(), description.data(), description.size()) == 0) {
            return Text(&v2.extra[i].text);
        }
    }
    return std::nullopt;
}

std::optional<std::string> Comment(const mpg123_id3v2& v2) {
    if (auto comment = Text(v2.comment)) return comment;  // one without a description
    if (v2.comments > 0) {
        // The first listed comment is taken even if it has a description, and only when its text
        // is empty or absent does the TXXX lookup follow.
        if (auto comment = Text(&v2.comment_list[0].text)) return comment;
    }
    return ExtraText(v2, "comment");
}

// A fixed ID3v1 field: Latin-1 up to its first zero, trailing spaces cut.
std::optional<std::string> Latin1Field(const char* field, std::size_t size) {
    // A field filled to its last byte has no terminating zero, so the length must be bounded by
    // the field's size.
    std::string_view raw(field, strnlen(field, size));
    while (!raw.empty() && raw.back() == ' ') raw.remove_suffix(1);
    if (raw.empty()) return std::nullopt;
    std::string text;
    for (const char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            // Latin-1 codes equal the Unicode ones, so each byte from 0x80 up becomes two UTF-8
            // bytes: 0xE9 turns into 0xC3 0xA9.
            text += static_cast<char>(0xC0 | byte >> 6);
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

std::optional<std::string> V2Tag(const mpg123_id3v2& v2, std::string_view tag) {
    if (tag == "title") return Text(v2.title);
    if (tag == "artist") return Text(v2.artist);
    if (tag == "album") return Text(v2.album);
    if (tag == "copyright") return FrameText(v2, "TCOP");
    if (tag == "comment") return Comment(v2);
    if (tag == "genre") {
        const auto genre = Text(v2.genre);
        return genre ? std::optional(ResolveId3Genre(*genre)) : std::nullopt;
    }
    if (tag == "year") {
        // The library's own year comes first, then the two frames by id. The text is passed on as
        // found, not cut down to four digits.
        if (auto year = Text(v2.year)) return year;
        if (auto year = FrameText(v2, "TYER")) return year;
        return FrameText(v2, "TDRC");
    }
    return std::nullopt;
}

std::optional<std::string> V1Tag(const mpg123_id3v1& v1, std::string_view tag) {
    if (std::memcmp(v1.tag, "TAG", 3) != 0) return std::nullopt;
    if (tag == "title") return Latin1Field(v1.title, sizeof v1.title);
    if (tag == "artist") return Latin1Field(v1.artist, sizeof v1.artist);
    if (tag == "album") return Latin1Field(v1.album, sizeof v1.album);
    if (tag == "comment") return Latin1Field(v1.comment, sizeof v1.comment);
    if (tag == "year") return Latin1Field(v1.year, sizeof v1.year);
    if (tag == "genre") {
        // A genre number without a name leaves the field missing.
        const auto name = Id3GenreName(v1.genre);
        return name ? std::optional(std::string(*name)) : std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

void FillTextInfo(DmTextInfo& info, const mpg123_id3v1* v1, const mpg123_id3v2* v2) {
    static const dmkit::TextFieldTags kFields[] = {
        {&DmTextInfo::Title, {"title"}},         {&DmTextInfo::Author, {"artist"}},
        {&DmTextInfo::Album, {"album"}},         {&DmTextInfo::Copyright, {"copyright"}},
        {&DmTextInfo::Description, {"comment"}}, {&DmTextInfo::Genre, {"genre"}},
        {&DmTextInfo::Year, {"year"}},
    };
    dmkit::FillTextFields(info, kFields, [&](const char* tag) -> std::optional<std::string> {
        if (v2 != nullptr) {
            // The choice is made per field, so a title from ID3v2 can stand beside a year from
            // ID3v1.
            if (auto value = V2Tag(*v2, tag)) return value;
        }
        if (v1 != nullptr) return V1Tag(*v1, tag);
        return std::nullopt;
    });
}

}  // namespace mp3dec
