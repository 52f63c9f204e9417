// A database name is a CP1251 text like every other; the client library
// reads it in the process's character set. The library keeps the character
// set it finds at the first connection, so this runs in a process of its own
// whose locale is UTF-8 from the start, as a host's would be.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>

#include "TempDir.h"
#include "TestRegistry.h"
#include "TestText.h"
#include "platform/db/IBDatabase.h"

namespace keltrix::test {
namespace {

TEST(IbDatabaseName, DatabaseInACyrillicFolderOpens) {
  ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  TestRegistry reg;
  TempDir dir;
  const std::string folder = "\xD0\xA0\xD0\xB5\xD0\xB3";  // the UTF-8 bytes of "Рег"
  ASSERT_EQ(mkdir((dir.path() + "/" + folder).c_str(), 0700), 0);
  WriteFileBytes(dir.path() + "/" + folder + "/registry.fdb", ReadFileBytes(reg.path()));
  TIBDatabase db;
  db.DatabaseName = dir.path() + "/" + Cp("Рег") + "/registry.fdb";
  EXPECT_NO_THROW(db.Open());
  EXPECT_TRUE(db.Connected());
}

}  // namespace
}  // namespace keltrix::test
