// Every example job, run with a text and a binary results file, must leave the same report (date
// and time masked), work files and results file as the recorded checksums say.
//
// After a deliberate change of output, record the table anew with scripts/record-example-checksums.sh
// (or KELTRANO_RECORD_EXAMPLES=1 on this test) and review the difference before committing it.
#include "support/job_guard.hpp"
#include "support/run_keltrano.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace klt {
namespace {

namespace fs = std::filesystem;

const fs::path checksum_table = fs::path(KELTRANO_SOURCE) / "tests" / "jobs" / "example_checksums.txt";

std::string table_line(const std::string& example, const std::string& form, const std::string& file,
                       const std::string& bytes) {
    return example + " " + form + " " + file + " " + std::to_string(bytes.size()) + " " + test::hex64(test::fnv1a(bytes));
}

// Runs one example in a folder of its own and lists its exit status and every file it left.
std::vector<std::string> run_example(const fs::path& deck, const std::string& form) {
    test::TempDir dir;
    const std::string name = deck.stem().string();
    fs::copy_file(deck, dir / deck.filename().string());
    const auto run = test::run_keltrano({"," + deck.filename().string() + "," + name, form}, dir.path());

    std::vector<std::string> lines{name + " " + form + " status " + std::to_string(run.status)};
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.path().filename() != deck.filename()) files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::string bytes = test::read_file_text(dir / file);
        if (file == name + ".OUT") bytes = test::mask_date_time(bytes);
        lines.push_back(table_line(name, form, file, bytes));
    }
    return lines;
}

std::vector<std::string> run_all_examples() {
    std::vector<fs::path> decks;
    for (const auto& entry : fs::directory_iterator(KELTRANO_EXAMPLES))
        if (entry.path().extension() == ".dat") decks.push_back(entry.path());
    std::sort(decks.begin(), decks.end());
    std::vector<std::string> lines;
    for (const auto& deck : decks)
        for (const std::string form : {"/H", "/N"}) {
            auto more = run_example(deck, form);
            lines.insert(lines.end(), more.begin(), more.end());
        }
    return lines;
}

std::vector<std::string> recorded_lines() {
    std::ifstream in(checksum_table);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
}

TEST(ExampleGuard, EveryExampleLeavesTheRecordedFiles) {
    const auto lines = run_all_examples();
    if (std::getenv("KELTRANO_RECORD_EXAMPLES") != nullptr) {
        std::ofstream out(checksum_table);
        out << "# example, results form, file (or status), bytes, FNV-1a 64 of the bytes (report: date and time masked)\n";
        for (const auto& line : lines) out << line << '\n';
        GTEST_SKIP() << "recorded " << lines.size() << " lines in " << checksum_table;
    }
    const auto recorded = recorded_lines();
    ASSERT_FALSE(recorded.empty()) << "no checksums at " << checksum_table;
    // Compare by key so a failure names the file that changed, appeared or went missing.
    auto keyed = [](const std::vector<std::string>& from) {
        std::map<std::string, std::string> by_key;
        for (const auto& line : from) {
            std::istringstream words(line);
            std::string example, form, file;
            words >> example >> form >> file;
            by_key[example + " " + form + " " + file] = line;
        }
        return by_key;
    };
    const auto want = keyed(recorded);
    const auto got = keyed(lines);
    for (const auto& [key, line] : want) {
        const auto it = got.find(key);
        if (it == got.end()) ADD_FAILURE() << "missing: " << line;
        else EXPECT_EQ(it->second, line);
    }
    for (const auto& [key, line] : got)
        if (!want.contains(key)) ADD_FAILURE() << "not recorded: " << line;
}

}  // namespace
}  // namespace klt
