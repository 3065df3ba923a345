// What Morvent says it is, wherever it says so, names what it sends to: the README's
// opening, --help, the manual page, the desktop entry, the systemd unit, the package's
// texts, the AppStream metadata and the changelog. The networks come from the service
// rows, so a ninth one is named everywhere or this fails.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "services/upload_services.h"

namespace {

std::string Read(const std::string& relative) {
    std::ifstream file(std::string(MORVENT_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The text from the first occurrence of start to the next occurrence of end after it
// (to the end of the text when end does not follow); "" when start is not there.
std::string Between(const std::string& text, const std::string& start, const std::string& end) {
    const std::size_t from = text.find(start);
    if (from == std::string::npos) return {};
    const std::size_t to = text.find(end, from + start.size());
    return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The value of a "key=value" line.
std::string LineValue(const std::string& text, const std::string& key) {
    return Between(text, "\n" + key + "=", "\n");
}

// A network as a reader meets it: its title without a leading "the " and without what
// follows in brackets ("the Met Office WOW" -> "Met Office WOW", "MQTT (home
// automation)" -> "MQTT").
std::string ShownName(const upload_services::Description& service) {
    std::string title = service.title;
    if (title.rfind("the ", 0) == 0) title.erase(0, 4);
    if (const std::size_t bracket = title.find(" ("); bracket != std::string::npos)
        title.erase(bracket);
    return title;
}

const char* CountWord(std::size_t count) {
    static const char* const kWords[] = {"no",   "one",    "two",   "three", "four",
                                         "five", "six",    "seven", "eight", "nine",
                                         "ten",  "eleven", "twelve"};
    return count < std::size(kWords) ? kWords[count] : "many";
}

// The changelog's newest entry, the manual's two sections and so on; a long text names
// every network and what else Morvent does, a short one (a summary line) their number.
struct Place {
    const char* name;
    std::string text;
    bool longText;
};

std::vector<Place> Places() {
    const std::string readme = Read("README.md");
    const std::string manual = Read("packaging/morvent.1.in");
    const std::string desktop = Read("packaging/morvent.desktop");
    const std::string unit = Read("packaging/morvent.service.in");
    const std::string package = Read("cmake/packaging.cmake");
    const std::string appstream = Read("packaging/morvent.metainfo.xml.in");
    const std::string changelog = Read("packaging/changelog.in");
    const std::string help = command_line::HelpText();
    return {
        {"README opening", Between(readme, "# Morvent", "\n## "), true},
        {"--help", help.substr(0, help.find("\n\n")), true},
        {"manual NAME", Between(manual, ".SH NAME", ".SH "), false},
        {"manual DESCRIPTION", Between(manual, ".SH DESCRIPTION", ".SH "), true},
        {"desktop Comment", LineValue(desktop, "Comment"), false},
        {"unit Description", LineValue(unit, "Description"), false},
        {"package summary", Between(package, "CPACK_PACKAGE_DESCRIPTION_SUMMARY", "\")"), false},
        {"package description", Between(package, "CPACK_DEBIAN_PACKAGE_DESCRIPTION", "\")"), true},
        {"AppStream summary", Between(appstream, "<summary>", "</summary>"), false},
        {"AppStream description", Between(appstream, "<description>", "</description>"), true},
        {"changelog", Between(changelog, "morvent (", "\n -- "), true},
    };
}

// Line breaks inside a sentence ("Weather\nUnderground") read as blanks.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n') c = ' ';
    std::string folded;
    for (const char c : text)
        if (!(c == ' ' && !folded.empty() && folded.back() == ' ')) folded += c;
    return folded;
}

TEST(WordsTest, EveryPlaceSaysWhatMorventSendsTo) {
    const std::string count = CountWord(upload_services::kServices.size());
    for (const Place& place : Places()) {
        SCOPED_TRACE(place.name);
        const std::string text = OneLine(place.text);
        ASSERT_FALSE(text.empty()) << "not found";
        if (!place.longText) {
            EXPECT_NE(text.find(count + " "), std::string::npos) << text;
            EXPECT_NE(text.find("network"), std::string::npos) << text;
            continue;
        }
        for (const upload_services::Description& service : upload_services::kServices)
            EXPECT_NE(text.find(ShownName(service)), std::string::npos)
                << ShownName(service) << " is not named in: " << text;
        std::string lower = text;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_NE(lower.find("histor"), std::string::npos) << text;
        EXPECT_NE(lower.find("catch"), std::string::npos) << text;
    }
}

TEST(WordsTest, ShownNamesReadAsTheNetworksDo) {
    std::vector<std::string> names;
    for (const upload_services::Description& service : upload_services::kServices)
        names.push_back(ShownName(service));
    EXPECT_EQ(names.front(), "Weather Underground");
    for (const std::string& name : names) {
        EXPECT_EQ(name.find("the "), std::string::npos) << name;
        EXPECT_EQ(name.find('('), std::string::npos) << name;
    }
}

// A Markdown table is a header row, a separator row and body rows, each with as many cells
// as the header, with no blank line among them: a blank line ends the table, and the rows
// after it would show as one paragraph of bars. Each row of a file's tables, by line.
struct TableFault {
    std::string file;
    int line;
    std::string why;
};

// The cells of a row: the bars outside `code` that are not escaped, less the outer two.
int Cells(const std::string& row) {
    int bars = 0;
    bool code = false;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (row[i] == '`')
            code = !code;
        else if (row[i] == '\\')
            ++i;
        else if (row[i] == '|' && !code)
            ++bars;
    }
    return bars - 1;
}

bool IsSeparator(const std::string& row) {
    return row.size() > 2 && row.front() == '|' &&
           row.find_first_not_of("|-: ") == std::string::npos && row.find('-') != std::string::npos;
}

std::vector<TableFault> TableFaults(const std::string& file) {
    std::vector<TableFault> faults;
    std::istringstream text(Read(file));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    bool fenced = false;
    int columns = 0;  // of the table being read; 0 outside one
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const int number = static_cast<int>(i) + 1;
        if (line.rfind("```", 0) == 0) fenced = !fenced;
        if (fenced || line.empty() || line.front() != '|') {
            columns = 0;
            continue;
        }
        if (columns > 0) {
            if (Cells(line) != columns)
                faults.push_back({file, number,
                                  "a row of " + std::to_string(Cells(line)) +
                                      " cells in a table of " + std::to_string(columns)});
            continue;
        }
        // A new table: this is its header, and the separator follows.
        if (i + 1 >= lines.size() || !IsSeparator(lines[i + 1])) {
            faults.push_back({file, number,
                              "rows without a header and separator above them "
                              "(a blank line cut the table?)"});
            columns = Cells(line);
            continue;
        }
        columns = Cells(line);
        if (Cells(lines[i + 1]) != columns)
            faults.push_back({file, number + 1, "a separator of another width than its header"});
        ++i;
    }
    return faults;
}

TEST(WordsTest, MarkdownTablesAreWhole) {
    for (const char* file : {"README.md", "ARCHITECTURE.md", "docs/DEVELOPING.md"}) {
        ASSERT_FALSE(Read(file).empty()) << file;
        for (const TableFault& fault : TableFaults(file))
            ADD_FAILURE() << fault.file << ":" << fault.line << ": " << fault.why;
    }
}

}  // namespace
