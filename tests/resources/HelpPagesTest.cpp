// The help and the products page are pages of our own under the data root:
// the program opens Help/index.html and Web/ourproducts.htm; each page is
// UTF-8, says so, and loads nothing from outside; every relative link and
// every fragment it names exists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;

// Every page is looked for under resources/data of the source folder that the build names in
// MORPH_SOURCE_DIR.
const fs::path kDataRoot = fs::path(MORPH_SOURCE_DIR) / "resources" / "data";

// Reads the file's raw bytes; a file that cannot be opened gives an empty string.
std::string Text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool ValidUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the sequence length: 0xxxxxxx gives one, 110xxxxx two, 1110xxxx
        // three and 11110xxx four; anything else gives 0. For 0xE4, 0xE4 >> 4 is 0xE, so three
        // bytes.
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        // Each following byte must be a continuation byte, 10xxxxxx.
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
        i += n;
    }
    return true;
}

std::vector<fs::path> Pages() {
    std::vector<fs::path> pages;
    // Only files directly in Help and Web count, and only those ending in .html or .htm.
    for (const char* folder : {"Help", "Web"})
        for (const auto& entry : fs::directory_iterator(kDataRoot / folder))
            if (entry.path().extension() == ".html" || entry.path().extension() == ".htm") pages.push_back(entry.path());
    return pages;
}

}  // namespace

TEST(HelpPages, TheProgramsPagesExist) {
    EXPECT_TRUE(fs::is_regular_file(kDataRoot / "Help" / "index.html"));
    EXPECT_TRUE(fs::is_regular_file(kDataRoot / "Web" / "ourproducts.htm"));
}

TEST(HelpPages, EachPageIsUtf8AndItsLinksResolve) {
    const std::regex attribute(R"re(\b(href|src)="([^"]*)")re");
    const std::regex loads(R"re(<(link|img|script|iframe|source)\b[^>]*\b(href|src)="(https?:)?//)re", std::regex::icase);
    const std::vector<fs::path> pages = Pages();
    ASSERT_GT(pages.size(), 2u);
    for (const fs::path& page : pages) {
        SCOPED_TRACE(page.string());
        const std::string text = Text(page);
        EXPECT_TRUE(ValidUtf8(text));
        EXPECT_NE(text.find("<meta charset=\"utf-8\">"), std::string::npos);
        EXPECT_FALSE(std::regex_search(text, loads)) << "loads something from outside";
        for (std::sregex_iterator it(text.begin(), text.end(), attribute), end; it != end; ++it) {
            const std::string link = (*it)[2];
            if (link.rfind("https://", 0) == 0 || link.rfind("mailto:", 0) == 0) continue;
            SCOPED_TRACE(link);
            ASSERT_FALSE(link.empty());
            const std::size_t hash = link.find('#');
            // A link starting with '#' names a place in the page itself. Otherwise the part before
            // '#', or the whole link, is taken beside the page: guide.html#top gives guide.html
            // and the id top.
            const fs::path target = hash == 0 ? page : page.parent_path() / link.substr(0, hash);
            ASSERT_TRUE(fs::is_regular_file(target));
            if (hash != std::string::npos) {
                // The fragment must appear in the target as id="..." in double quotes.
                EXPECT_NE(Text(target).find("id=\"" + link.substr(hash + 1) + "\""), std::string::npos);
            }
        }
    }
}
