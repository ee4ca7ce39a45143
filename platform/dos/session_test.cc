// Where the program runs, as the host tells it.
#include "platform/dos/session.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/tmpdir.h"

namespace {

TEST(Session, TellsTheCurrentDirectory) {
  TempDir dir;
  std::filesystem::create_directory(dir.path / "sub dir");
  std::filesystem::current_path(dir.path / "sub dir");
  EXPECT_EQ(session::directory(), std::filesystem::canonical(dir.path / "sub dir").string());
  std::filesystem::current_path(dir.path);
}

}  // namespace
