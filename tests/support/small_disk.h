#pragma once

#include <QString>

// A nearly full disk, for code that must fail on one without losing a byte. The calling
// test runs a second time in a child process, inside a user and mount namespace of its
// own where a tmpfs of the given size is mounted (util-linux's unshare; no root needed).
//
//   TEST(FullDisk, X) {
//       if (SmallDisk::folder().isEmpty())
//           return SmallDisk::runThisTestOnOne(256); // the parent: passes when the child does
//       ... the test itself, on SmallDisk::folder() ...
//   }
namespace SmallDisk {

// In the child: the tmpfs's folder. Empty in the parent.
QString folder();
// In the parent: runs the current test in the child and fails with its output when it
// fails; skips, saying why, where no user namespace can be made.
void runThisTestOnOne(int kilobytes);
// Fills the disk up to the last byte with a file of that name in folder(); the file is
// removed again to free the space.
QString fill();

} // namespace SmallDisk
