// The installation folder when the settings store does not name it: the one
// installed beside the engine library, else an error that says what to run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/main_unit.h"
#include "host/messages_err.h"
#include "host/session.h"
#include "platform/engine_error.h"
#include "support/temp_store.h"

using namespace vx;
namespace fs = std::filesystem;

namespace {

constexpr const char* kProduct = "Software\\Brenlow\\vexmont6";

class InstallFolderTest : public ::testing::Test {
 protected:
  // <tmp>/prefix/lib/libvxmt60.so with <tmp>/prefix/share/vexmont6 beside it.
  void SetUp() override {
    prefix_ = store_.Dir() / "prefix";
    fs::create_directories(prefix_ / "lib");
    fs::create_directories(Share());
    std::ofstream(Library()) << "";
    std::ofstream(Share() / "language.lng") << "1 \"installé\"\n";
  }
  fs::path Share() const { return prefix_ / "share" / "vexmont6"; }
  std::string Library() const { return (prefix_ / "lib" / "libvxmt60.so").string(); }

  test::TempStore store_;
  fs::path prefix_;
};

TEST_F(InstallFolderTest, TheStoredFolderWinsWhenItIsSet) {
  EXPECT_EQ(host::ResolveInstallPath(std::string("/opt/elsewhere"), Library()), "/opt/elsewhere");
}

TEST_F(InstallFolderTest, AMissingOrEmptySettingFallsBackToTheFolderBesideTheLibrary) {
  for (const std::optional<std::string>& stored : {std::optional<std::string>(), std::optional<std::string>("")}) {
    EXPECT_EQ(host::ResolveInstallPath(stored, Library()), Share().string());
  }
}

TEST_F(InstallFolderTest, WithoutEitherTheErrorNamesTheSettingAndTheCommand) {
  fs::remove(Share() / "language.lng");  // the folder alone is not an installation
  const struct {
    std::string modulePath;
    std::string named;
  } cases[] = {{Library(), "vxregsvr /i " + Library()}, {"", "vxregsvr /i <prefix>/lib/libvxmt60.so"}};
  for (const auto& c : cases) {
    try {
      host::ResolveInstallPath(std::nullopt, c.modulePath);
      ADD_FAILURE() << "no error for " << c.modulePath;
    } catch (const EngineError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("\"installpath\""), std::string::npos) << what;
      EXPECT_NE(what.find(store_.Path()), std::string::npos) << what;
      EXPECT_NE(what.find(c.named), std::string::npos) << what;
      EXPECT_EQ(what.find("/language.lng"), std::string::npos) << what;
    }
  }
}

TEST_F(InstallFolderTest, ADialogCodeWithoutTheSettingNeverReadsTheRootFolder) {
  // The engine is linked into this test program, so no installation lies
  // beside it: the command stops with the advice instead of a "/language.lng"
  // that cannot be read.
  store_.Store().CreateKey(kProduct);
  try {
    host::lance("0");
    ADD_FAILURE() << "lance succeeded without an installation folder";
  } catch (const EngineError& e) {
    EXPECT_NE(std::string(e.what()).find("vxregsvr /i"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(host::Session().Labels);
}

}  // namespace
