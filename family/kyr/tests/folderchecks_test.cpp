// Folder checks of the settings pages on real mounts made in the test's own folder: memory, read-only,
// missing and over-long folders; the mount table reader on fixed text.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "family/kyr/FolderChecks.h"
#include "family/kyr/MountTable.h"
#include "family/kyr/amSubFolderUtils.h"
#include "family/kyr/tests/FolderFixture.h"
#include "platform/win/Utf8.h"

namespace fs = std::filesystem;

namespace {

using kyrtest::FolderFixture;
using kyrtest::MakeFolderOfLength;

// Converts a UTF-8 path to the wide form the folder checks take.
std::wstring W(const std::string& path) { return amwin::FromUtf8(path); }

TEST_F(FolderFixture, DiskFolderPassesEveryCheck) {
  const std::string folder = MakeFolder("queue");
  // isUNC starts as true so the check must clear it for a local folder.
  bool isUNC = true;
  EXPECT_TRUE(IsValidFolderPath(W(folder).c_str(), isUNC));
  EXPECT_FALSE(isUNC);
  EXPECT_TRUE(IsValidDriveType(W(folder).c_str()));
  EXPECT_FALSE(IsDriveTypeRemote(W(folder).c_str()));
  EXPECT_TRUE(IsFolderHasWriteAccess(W(folder).c_str()));
  EXPECT_TRUE(IsFolderHasWriteAccess(W(folder + "/").c_str()));
  // The write check creates a probe file and must remove it again.
  EXPECT_TRUE(fs::is_empty(folder)) << "the write probe is removed again";
  std::wstring converted = L"old";
  // A local path converts to itself, and the result is 1.
  EXPECT_EQ(ConvertToUNCPath(W(folder + "/"), converted), 1);
  EXPECT_EQ(converted, W(folder + "/"));
}

TEST_F(FolderFixture, MemoryFileSystemIsAnInvalidDrive) {
  const std::string ram = MakeFolder("ram");
  // Mounts a 1 MiB tmpfs over the "ram" folder. Mount records it for TearDown.
  ASSERT_TRUE(Mount("amtest", ram, "tmpfs", 0, "size=1m"));
  fs::create_directories(ram + "/queue");
  // The mount root, an existing subfolder with a trailing slash and a path not yet made are all
  // refused. The missing path is judged by the mount that holds it.
  for (const std::string& path : {ram, ram + "/queue/", ram + "/not-yet/made"}) {
    EXPECT_FALSE(IsValidDriveType(W(path).c_str())) << path;
    EXPECT_FALSE(IsDriveTypeRemote(W(path).c_str())) << path;
  }
  // Writable all the same: only the drive check refuses it.
  EXPECT_TRUE(IsFolderHasWriteAccess(W(ram + "/queue").c_str()));
  // A symlink on disk into the memory mount is judged by where it leads.
  fs::create_directory_symlink(ram + "/queue", base_ + "/link");
  // The link is resolved before the drive check, so its target on tmpfs decides the result.
  EXPECT_FALSE(IsValidDriveType(W(base_ + "/link").c_str()));
  // The folder it was mounted over is on disk again once it is gone.
  ASSERT_EQ(umount2(ram.c_str(), MNT_DETACH), 0);
  // The mount is already undone, so it is removed from mounts_. Otherwise TearDown's umount2 would
  // fail its EXPECT.
  mounts_.clear();
  EXPECT_TRUE(IsValidDriveType(W(ram).c_str()));
}

TEST_F(FolderFixture, ReadOnlyBindMountHasNoWriteAccessEvenForRoot) {
  const std::string source = MakeFolder("source");
  const std::string view = MakeFolder("view");
  // A bind mount, then a read-only remount of it. Mount does not record the MS_REMOUNT call, so
  // TearDown unmounts the view only once.
  ASSERT_TRUE(Mount(source.c_str(), view, nullptr, MS_BIND));
  ASSERT_TRUE(Mount(nullptr, view, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY));
  // Even as root, access() reports no write access on a read-only mount.
  EXPECT_EQ(access(view.c_str(), W_OK), -1) << "the kernel's own answer agrees";
  EXPECT_FALSE(IsFolderHasWriteAccess(W(view).c_str()));
  // Only the view is read-only; the source behind it stays writable.
  EXPECT_TRUE(IsFolderHasWriteAccess(W(source).c_str()));
  bool isUNC = true;
  EXPECT_TRUE(IsValidFolderPath(W(view).c_str(), isUNC)) << "a read-only folder is still a folder";
  EXPECT_TRUE(IsValidDriveType(W(view).c_str()));
}

TEST_F(FolderFixture, OnlyAnExistingAbsoluteFolderIsAFolderPath) {
  const std::string folder = MakeFolder("queue");
  std::ofstream(base_ + "/file.txt") << "x";
  struct Case {
    std::wstring path;
    bool valid;
  };
  // ".." and a trailing slash are accepted. Missing paths, a file, an empty path, a relative path
  // and a drive-letter path are refused.
  const Case cases[] = {
      {W(folder), true},
      {W(folder + "/"), true},
      {W(folder + "/../queue"), true},
      {W(base_ + "/missing"), false},
      {W(base_ + "/missing/"), false},
      {W(base_ + "/file.txt"), false},
      {L"", false},
      {L"queue", false},
      {L"C:\\Queues\\Incoming", false},
  };
  for (const Case& c : cases) {
    bool isUNC = true;
    EXPECT_EQ(IsValidFolderPath(c.path.c_str(), isUNC), c.valid) << amwin::ToUtf8(c.path);
    // isUNC is cleared for every case, valid or not.
    EXPECT_FALSE(isUNC);
    if (!c.valid) {
      // Every refused path also fails the write check.
      EXPECT_FALSE(IsFolderHasWriteAccess(c.path.c_str())) << amwin::ToUtf8(c.path);
    }
  }
  bool isUNC = true;
  EXPECT_FALSE(IsValidFolderPath(nullptr, isUNC));
  EXPECT_FALSE(IsValidDriveType(nullptr));
  // A relative path is never reported as remote.
  EXPECT_FALSE(IsDriveTypeRemote(L"relative/path"));
}


TEST_F(FolderFixture, LongestAllowedFolderStillTakesTheDeepestName) {
  const int limit = amSubFolderUtils::CalcFolderPathMaxLen();
  // The limit, the deepest name and the NUL together fill PATH_MAX exactly.
  EXPECT_EQ(limit + amSubFolderUtils::DeepestNameLength() + 1, PATH_MAX);
  // The longest hand-off name: 1 + 36 + 1 + 36 + 4 = 78 characters.
  const std::string deepest = "o" + std::string(36, 'A') + "_" + std::string(36, 'B') + ".msg";
  ASSERT_EQ(static_cast<int>(deepest.size()), amSubFolderUtils::DeepestNameLength());
  struct Case {
    size_t length;
    bool fits;
  };
  // A folder of exactly the limit must still take the deepest name; one character more must not.
  const Case cases[] = {{static_cast<size_t>(limit), true}, {static_cast<size_t>(limit) + 1, false}};
  for (const Case& c : cases) {
    // Each length gets its own subfolder, named after the length, to build the nested path in.
    const std::string folder = MakeFolderOfLength(MakeFolder(std::to_string(c.length)), c.length);
    ASSERT_EQ(folder.size(), c.length);
    // The receive service's temporary folder and file, and the longest hand-off name.
    ASSERT_EQ(mkdir((folder + "tmp").c_str(), 0700), 0);
    // The temporary name is shorter than the deepest name, so creating it succeeds at both
    // lengths.
    const int tmpFd = open((folder + "tmp/o" + std::string(36, 'C') + ".tmp").c_str(), O_CREAT | O_WRONLY, 0600);
    EXPECT_GE(tmpFd, 0) << std::strerror(errno);
    if (tmpFd >= 0) close(tmpFd);
    // At the limit the full path is PATH_MAX − 1 characters and fits with its NUL. One character
    // more gives PATH_MAX characters, which fails with ENAMETOOLONG.
    const int fd = open((folder + deepest).c_str(), O_CREAT | O_WRONLY, 0600);
    // errno is saved at once, before close or strerror can change it.
    const int openError = fd >= 0 ? 0 : errno;
    EXPECT_EQ(fd >= 0, c.fits) << c.length << ": " << std::strerror(openError);
    if (fd >= 0) close(fd);
    if (!c.fits) {
      EXPECT_EQ(openError, ENAMETOOLONG);
    }
    bool isUNC = true;
    EXPECT_TRUE(IsValidFolderPath(W(folder).c_str(), isUNC)) << "the folder itself exists";
    // The folder's own length decides fit: it is over the limit exactly when the deepest name does
    // not fit.
    EXPECT_EQ(static_cast<int>(W(folder).size()) > limit, !c.fits);
  }
}

// CheckMailFolder returns the first check that fails. It may rewrite the path, and it reports the
// length and the limit shown to the user.
TEST_F(FolderFixture, MailFolderCheckGivesTheFirstRefusalOrTheFolderToKeep) {
  const int limit = amSubFolderUtils::CalcFolderPathMaxLen();
  const std::string disk = MakeFolder("disk");
  const std::string ram = MakeFolder("ram");
  ASSERT_TRUE(Mount("amtest", ram, "tmpfs", 0, "size=1m"));
  const std::string source = MakeFolder("source");
  const std::string readOnly = MakeFolder("readonly");
  ASSERT_TRUE(Mount(source.c_str(), readOnly, nullptr, MS_BIND));
  ASSERT_TRUE(Mount(nullptr, readOnly, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY));
  const std::string longest = MakeFolderOfLength(MakeFolder("longest"), static_cast<size_t>(limit));
  const std::string tooLong = MakeFolderOfLength(MakeFolder("toolong"), static_cast<size_t>(limit) + 1);
  ASSERT_FALSE(longest.empty());
  ASSERT_FALSE(tooLong.empty());
  struct Case {
    std::string path;
    UINT result;
    std::string kept;  // the path afterwards
    int length;
  };
  // A forward slash is added unless the path already ends in a separator; a backslash is kept. On
  // a pass, the length counts that separator. Missing and relative paths stay unchanged with
  // length 0. The tmpfs and read-only folders also get their slash, so it is added before the
  // drive and write checks. tooLong without its slash gets it back and measures limit + 1.
  const Case cases[] = {
      {disk, FOLDER_CHECK_PASSED, disk + "/", static_cast<int>(disk.size()) + 1},
      {disk + "/", FOLDER_CHECK_PASSED, disk + "/", static_cast<int>(disk.size()) + 1},
      {disk + "\\", FOLDER_CHECK_PASSED, disk + "\\", static_cast<int>(disk.size()) + 1},
      {base_ + "/missing", FOLDER_CHECK_INVALID_PATH, base_ + "/missing", 0},
      {"queues/incoming", FOLDER_CHECK_INVALID_PATH, "queues/incoming", 0},
      {ram, FOLDER_CHECK_INVALID_DRIVE, ram + "/", 0},
      {readOnly, FOLDER_CHECK_NO_WRITE_ACCESS, readOnly + "/", 0},
      {longest, FOLDER_CHECK_PASSED, longest, limit},
      {tooLong.substr(0, tooLong.size() - 1), FOLDER_CHECK_TOO_LONG, tooLong, limit + 1},
  };
  for (const Case& c : cases) {
    std::wstring path = W(c.path);
    int length = -1;
    int shownLimit = -1;
    EXPECT_EQ(CheckMailFolder(path, length, shownLimit), c.result) << c.path.substr(0, 120);
    EXPECT_EQ(path, W(c.kept)) << c.path.substr(0, 120);
    EXPECT_EQ(length, c.length) << c.path.substr(0, 120);
    // The limit is reported whatever the result.
    EXPECT_EQ(shownLimit, limit);
  }
}

TEST_F(FolderFixture, RemovableDiskAndItsPartitionsAreFoundInSysfs) {
  // A small sysfs: /dev/block/<major>:<minor> links into the device tree, a partition below its disk.
  const std::string sys = MakeFolder("sys");
  // Creates a disk's folder in the device tree with its "removable" flag file.
  auto disk = [&](const std::string& name, const char* removable) {
    const std::string folder = MakeFolder("sys/devices/pci0/block/" + name);
    std::ofstream(folder + "/removable") << removable << "\n";
    return folder;
  };
  const std::string usb = disk("sdb", "1");
  const std::string fixed = disk("sda", "0");
  fs::create_directories(usb + "/sdb1");
  // A partition has a "partition" file but no removable flag, so it is judged by the disk above
  // it: 8:17 is removable like 8:16.
  std::ofstream(usb + "/sdb1/partition") << "1\n";
  fs::create_directories(fixed + "/sda1");
  std::ofstream(fixed + "/sda1/partition") << "1\n";
  // dm-0 has no removable flag at all, which must count as not removable.
  const std::string noFlag = MakeFolder("sys/devices/virtual/block/dm-0");
  fs::create_directories(sys + "/dev/block");
  const std::pair<const char*, std::string> links[] = {
      {"8:16", usb}, {"8:17", usb + "/sdb1"}, {"8:0", fixed}, {"8:1", fixed + "/sda1"}, {"253:0", noFlag}};
  // Links under dev/block named "<major>:<minor>" lead into the device tree, as in sysfs.
  for (const auto& [name, target] : links) fs::create_directory_symlink(target, sys + "/dev/block/" + name);
  struct Case {
    unsigned int major, minor;
    bool removable;
  };
  // 8:99 and 0:26 have no link, so they are not removable.
  const Case cases[] = {{8, 16, true}, {8, 17, true}, {8, 0, false}, {8, 1, false}, {253, 0, false},
                        {8, 99, false}, {0, 26, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsRemovableBlockDevice(c.major, c.minor, sys), c.removable) << c.major << ":" << c.minor;
  }
}

TEST(MountTableTest, ReadsMountinfoLinesAndFindsTheHoldingMount) {
  // Parses mountinfo text: the fields before " - " give the mount point, and the fields after it
  // give the type and the source.
  const MountTable table = MountTable::Parse(
      "21 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
      "30 21 0:25 / /srv/mail rw shared:5 master:2 - nfs4 server:/export/mail rw,vers=4.2\n"
      "31 21 0:26 / /srv/mail\\040share rw - cifs //fs/mail\\040share rw\n"
      "32 21 0:27 / /media/user/disk rw - fuse.sshfs me@host:/disk rw\n"
      "33 21 0:28 / /run rw - tmpfs tmpfs rw\n"
      "34 33 0:29 / /run rw - ramfs none rw\n"
      "this line is not a mount\n"
      "35 21 11:0 / /media/cdrom ro\n"  // no separator: skipped
      "36 21 11:0 / /media/dvd ro - udf /dev/sr0 ro\n");
  // Nine lines, less the line that is not a mount and the line without a separator, leave seven
  // entries.
  ASSERT_EQ(table.Entries().size(), 7u);
  struct Case {
    const char* path;
    const char* mountPoint;
    const char* fsType;
    bool network;
    bool unfit;
  };
  // The match must end at a path component, so "/srv/mailbox" falls to "/". "\040" decodes to a
  // space. When two mounts share a point, the later one holds it. The cdrom line was skipped, so
  // its path falls to "/".
  const Case cases[] = {
      {"/", "/", "ext4", false, false},
      {"/srv/mailbox", "/", "ext4", false, false},  // a name that only starts like the mount point
      {"/srv/mail", "/srv/mail", "nfs4", true, false},
      {"/srv/mail/queue/incoming", "/srv/mail", "nfs4", true, false},
      {"/srv/mail share/q", "/srv/mail share", "cifs", true, false},
      {"/media/user/disk/q", "/media/user/disk", "fuse.sshfs", true, false},
      {"/run/q", "/run", "ramfs", false, true},  // mounted over the tmpfs: the later one holds it
      {"/media/dvd", "/media/dvd", "udf", false, true},
      {"/media/cdrom", "/", "ext4", false, false},
  };
  for (const Case& c : cases) {
    MountEntry entry;
    ASSERT_TRUE(table.Find(c.path, entry)) << c.path;
    EXPECT_EQ(entry.mountPoint, c.mountPoint) << c.path;
    EXPECT_EQ(entry.fsType, c.fsType) << c.path;
    EXPECT_EQ(entry.IsNetworkFileSystem(), c.network) << c.path;
    EXPECT_EQ(entry.IsVolatileOrReadOnlyMedium(), c.unfit) << c.path;
  }
  MountEntry entry;
  EXPECT_TRUE(table.Find("/srv/mail share/q", entry));
  // The source field is decoded too. Major and minor come from the third field, "0:26".
  EXPECT_EQ(entry.source, "//fs/mail share");
  EXPECT_EQ(entry.major, 0u);
  EXPECT_EQ(entry.minor, 26u);
  // An empty table holds no mount, not even "/".
  EXPECT_FALSE(MountTable::Parse("").Find("/", entry));
}

}  // namespace
