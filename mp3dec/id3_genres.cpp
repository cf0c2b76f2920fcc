/*
 * Turns the genre text of an ID3 tag into a readable name. The text is tried first as a bare
 * number, then as a number in parentheses, which gives way to any text after it. Both forms look
 * up the same fixed table, where a genre's position is its number. Text that matches neither form
 * comes back unchanged, so the caller gets the original rather than an error.
 */
#include "id3_genres.h"

#include <array>
#include <charconv>

namespace mp3dec {

namespace {

// ID3v1's 80 genres, then the 68 that Winamp added and every reader knows.
constexpr std::array<std::string_view, 148> kGenres{
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop", "Vocal",
    "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip", "Gospel",
    "Noise", "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop", "Instrumental Rock",
    "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream",
    "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk", "Jungle",
    "Native American", "Cabaret", "New Wave", "Psychedelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal",
    "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock", "Folk", "Folk-Rock",
    "National Folk", "Swing", "Fast Fusion", "Bebop", "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde",
    "Gothic Rock", "Progressive Rock", "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus",
    "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony",
    "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad",
    "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A Cappella", "Euro-House",
    "Dance Hall", "Goa", "Drum & Bass", "Club-House", "Hardcore", "Terror", "Indie", "BritPop", "Negerpunk",
    "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal", "Black Metal", "Crossover",
    "Contemporary Christian", "Christian Rock", "Merengue", "Salsa", "Thrash Metal", "Anime", "JPop", "Synthpop",
};

// The number that text holds, whole; nothing otherwise.
std::optional<unsigned> Number(std::string_view text) {
    unsigned n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    // Overflow sets error, and trailing characters leave end short of the text's end, so "17a" is
    // refused just as "-1" is.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return n;
}

}  // namespace

std::optional<std::string_view> Id3GenreName(unsigned n) {
    // Numbers run from 0 to 147; 148 and above have no entry.
    if (n >= kGenres.size()) return std::nullopt;
    return kGenres[n];
}

std::string ResolveId3Genre(std::string_view text) {
    if (const auto n = Number(text)) {
        if (const auto name = Id3GenreName(*n)) return std::string(*name);
        // A number without a name, such as "200", stays as its digits.
        return std::string(text);
    }
    // "(n)" with a refinement after it: the refinement names the genre.
    if (text.size() > 2 && text.front() == '(' && text[1] != '(') {
        const std::size_t close = text.find(')');
        if (close != std::string_view::npos) {
            // In "(17)Rock" close is 3, so the text from index 4, "Rock", is returned and 17 is
            // not looked up.
            if (close + 1 < text.size()) return std::string(text.substr(close + 1));
            // In "(17)" the two characters between the parentheses give 17, which is "Rock".
            if (const auto n = Number(text.substr(1, close - 1))) {
                if (const auto name = Id3GenreName(*n)) return std::string(*name);
            }
        }
    }
    // Reached by plain names, an opening "((", a missing ")" and a reference without a usable
    // number, such as "(RX)".
    return std::string(text);
}

}  // namespace mp3dec
