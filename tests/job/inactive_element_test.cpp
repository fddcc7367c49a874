// An inactive element: its list line, and which placeholders it leaves on the element files.
#include "job/inactive_element.hpp"

#include "job/card_reader.hpp"
#include "job/job.hpp"
#include "job/listing.hpp"
#include "platform/headless_ui.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace klt {
namespace {

// Runs element 7 through five pairs of load case count and analysis code. The stiffness
// placeholder is expected in each run, the stress placeholder only with a load case or with
// analysis code 2 or 3.
TEST(InactiveElement, ListsTheElementAndWritesThePlaceholdersStressesNeed) {
    struct Case { int load_cases, analysis_code; std::size_t stress_bytes; };
    constexpr Case cases[] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 40}, {0, 2, 40}, {0, 3, 40}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.load_cases << " " << k.analysis_code);
        test::TempDir dir;
        std::ostringstream out, err;
        std::istringstream in;
        HeadlessUi ui(out, err, in, false);
        SharedWords words;
        words.output_state = 1;
        ModuleStatusBlock status;
        Listing listing(ui, words, status);
        listing.open_report(dir / "T.OUT");
        UnitTable units;
        CardReader cards;
        JobSettings settings;
        settings.current_folder = dir.path();
        settings.job_name = "T";
        Job job{units, cards, listing, status, words, settings, ui};
        // Both units are created before the call, so a run that writes no stress record still
        // leaves an empty file whose size reads as 0.
        units.open_sequential(element_stiffness_unit, job.work_file(element_stiffness_unit), FileStatus::replace);
        units.open_sequential(element_stress_unit, job.work_file(element_stress_unit), FileStatus::replace);

        report_inactive_element(job, 7, k.load_cases, k.analysis_code);
        // Units and report are closed before the checks, which read the files back from disk.
        units.close_all();
        listing.close_report();

        EXPECT_NE(test::read_file_text(dir / "T.OUT").find("\n     7     *** Elemento non Attivo ***\n"),
                  std::string::npos);
        // Ten little-endian 32-bit words, 40 bytes in all, stand between two length words of 0x28
        // = 40.
        EXPECT_EQ(test::read_file_bytes(job.work_file(element_stiffness_unit)),
                  test::hex_bytes("28000000 01000000 00000000 01000000 01000000 00000000 00000000"
                                  "00000000 00000000 00000000 00000000 28000000"));
        // The length words add 4 bytes on each side, so a 40-byte record takes 48 bytes and no
        // record takes 0.
        const std::size_t framed = k.stress_bytes == 0 ? 0 : k.stress_bytes + 8;
        EXPECT_EQ(test::read_file_bytes(job.work_file(element_stress_unit)).size(), framed);
    }
}

}  // namespace
}  // namespace klt
