/*
 * Fills a text block from seven strings and compares two blocks as C strings, so bytes behind a
 * terminator make no difference.
 */
#include "expected_texts.h"

#include <gtest/gtest.h>

#include <cstring>

namespace testing_support {

DmTextInfo Texts(const char* title, const char* author, const char* album, const char* copyright,
                 const char* description, const char* genre, const char* year) {
    // The zeroed block supplies each terminator: strncpy stops one byte short of the field's end,
    // so a longer text is cut without notice.
    DmTextInfo t{};
    std::strncpy(t.Title, title, sizeof t.Title - 1);
    std::strncpy(t.Author, author, sizeof t.Author - 1);
    std::strncpy(t.Album, album, sizeof t.Album - 1);
    std::strncpy(t.Copyright, copyright, sizeof t.Copyright - 1);
    std::strncpy(t.Description, description, sizeof t.Description - 1);
    std::strncpy(t.Genre, genre, sizeof t.Genre - 1);
    std::strncpy(t.Year, year, sizeof t.Year - 1);
    return t;
}

void ExpectTexts(const DmTextInfo& got, const DmTextInfo& want) {
    // EXPECT goes on after a mismatch, so one wrong field does not hide the others.
    EXPECT_STREQ(got.Title, want.Title);
    EXPECT_STREQ(got.Author, want.Author);
    EXPECT_STREQ(got.Album, want.Album);
    EXPECT_STREQ(got.Copyright, want.Copyright);
    EXPECT_STREQ(got.Description, want.Description);
    EXPECT_STREQ(got.Genre, want.Genre);
    EXPECT_STREQ(got.Year, want.Year);
}

}  // namespace testing_support
