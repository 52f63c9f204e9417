// Stores COUNT files through the file store on a running FTP server and
// prints the time taken. Usage:
//   store_bench REGISTRY HOST:PORT USER PASSWORD FILES_DIR STAGING_DIR COUNT
// FILES_DIR holds f0000.bin ... ; the login key comes from the settings
// file (ftp_login_key). The last line printed is "seconds=S".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "foundation/IBXMan.h"
#include "platform/Params.h"
#include "storage/Storage.h"
#include "foundation/strAndcode.h"

using namespace keltrix;

namespace {

// The stored form of row 12 that the descrambler turns back into `plain`.
std::string ScrambleLogin(const std::string& plain, const std::string& key) {
  std::string t(1, 'A');  // 65 mod 13 = 0: the key stream starts at 0
  for (std::size_t i = 1; i <= plain.size(); ++i) t += static_cast<char>(plain[i - 1] ^ key[i % 13]);
  std::string cells(36, '\0');
  for (std::size_t j = 0; j < t.size(); ++j) cells[(j % 6) * 6 + j / 6] = t[j];
  cells[35] = static_cast<char>(t.size());
  std::string out;
  for (unsigned char b : cells) {
    out += static_cast<char>('A' + (b >> 4));
    out += static_cast<char>('A' + (b & 15));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: %s REGISTRY HOST:PORT USER PASSWORD FILES_DIR STAGING_DIR COUNT\n", argv[0]);
    return 2;
  }
  const std::string registry = argv[1], host = argv[2], user = argv[3], password = argv[4];
  const std::string files = argv[5], staging = argv[6];
  const int count = std::atoi(argv[7]);
  try {
    auto db = TIBXMan::CreateWithLogin(registry, "SYSDBA", "", "", "");
    db->fRaiseErrors = true;
    for (const auto& [id, value] :
         {std::pair{11, host + "/ours"}, std::pair{12, ScrambleLogin(user + "@" + password, ReadFtpLoginScheme().Key)}}) {
      TParams p;
      p.CreateParam(ftInteger, "id", ptInput).SetAsInteger(id);
      p.CreateParam(ftString, "s", ptInput).SetAsString(value);
      db->ExecSQLParams("Bench", "update system_strings set sys_str = :s where sys_id = :id", p);
    }
    db->Commit(true);
    db->FreeDS("Bench");

    TStorage store;
    store.fDB = db.get();
    store.fLocalDir = staging + "/";
    store.Init();
    if (store.fKind != 2) {
      std::fprintf(stderr, "the store did not connect\n");
      return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/f%04d.bin", i);
      if (store.StoreFile(1000 + i, 0, files + name, "bench", 0, 3) <= 0) {
        std::fprintf(stderr, "store of %s failed: %s\n", name, store.fLastError.c_str());
        return 1;
      }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("store:  %d files in %.2f s, %.1f files/s\n", count, seconds, count / seconds);
    std::printf("seconds=%.4f\n", seconds);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "store_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
