// Deletion by mask in one folder: what is taken and what is always left alone.
#include "platform/file_deletion.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace klt {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file_text;

// Each entry except a.tmp fails for its own reason, such as its mode, leading dot, type, folder,
// name or place in the kept list, so a wrong result points to one rule.
TEST(FileDeletion, TakesWritableRegularFilesOnlyAndSkipsKeptOnes) {
    TempDir dir;
    write_file_text(dir / "a.tmp", "12345");
    write_file_text(dir / "read_only.tmp", "x");
    // Unlinking needs write permission on the folder, not the file, so a plain remove would not
    // spare this one.
    fs::permissions(dir / "read_only.tmp", fs::perms::owner_write, fs::perm_options::remove);
    write_file_text(dir / ".hidden.tmp", "x");
    write_file_text(dir / "target.dat", "x");
    fs::create_symlink(dir / "target.dat", dir / "link.tmp");
    fs::create_directory(dir / "folder.tmp");
    fs::create_directory(dir / "sub");
    write_file_text(dir / "sub" / "below.tmp", "x");
    write_file_text(dir / "open.tmp", "x");
    write_file_text(dir / "other.dat", "x");
    // open.tmp fits the mask and is writable; only this entry keeps it out of the result.
    const FileIdentity kept[] = {*file_identity(dir / "open.tmp")};

    const auto found = find_deletable_files(dir.path(), NameMask("*.tmp"), kept);
    // Stops the test here on a wrong count, since found[0] is read next.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "a.tmp");
    EXPECT_EQ(found[0].size, 5u);

    EXPECT_EQ(delete_matching_files(dir.path(), NameMask("*.tmp"), kept), 1);
    // symlink_status examines link.tmp itself, where a plain exists would follow it to target.dat.
    for (const char* left : {"read_only.tmp", ".hidden.tmp", "target.dat", "link.tmp", "folder.tmp",
                             "sub/below.tmp", "open.tmp", "other.dat"})
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir / left))) << left;
    EXPECT_FALSE(fs::exists(dir / "a.tmp"));
}

// The delete-files dialog lists first and deletes on confirmation: the rules hold at deletion too.
TEST(FileDeletion, FileChangedAfterListingIsLeftAlone) {
    TempDir dir;
    for (const char* name : {"a.tmp", "b.tmp", "c.tmp"}) write_file_text(dir / name, "x");
    const auto found = find_deletable_files(dir.path(), NameMask("*.tmp"));
    ASSERT_EQ(found.size(), 3u);
    fs::permissions(dir / "a.tmp", fs::perms::owner_write, fs::perm_options::remove);
    fs::remove(dir / "b.tmp");
    // The listed name now leads to a regular, writable file, so a check that follows links would
    // accept it.
    fs::create_symlink(dir / "c.tmp", dir / "b.tmp");
    // Only c.tmp is still as listed, hence 1 of 3.
    EXPECT_EQ(delete_files(dir.path(), found), 1);
    EXPECT_TRUE(fs::exists(dir / "a.tmp"));
    // The link dangles once c.tmp is gone, so exists would report false here.
    EXPECT_TRUE(fs::is_symlink(dir / "b.tmp"));
    EXPECT_FALSE(fs::exists(dir / "c.tmp"));
}

TEST(FileDeletion, MissingFolderIsNothingToDelete) {
    TempDir dir;
    // An exception would fail the test: a missing folder must give an empty list and a count of 0.
    EXPECT_TRUE(find_deletable_files(dir / "none", NameMask("*")).empty());
    EXPECT_EQ(delete_matching_files(dir / "none", NameMask("*")), 0);
}

}  // namespace
}  // namespace klt
