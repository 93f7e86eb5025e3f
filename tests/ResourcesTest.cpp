// The module's resources read through the system's own resource functions on
// the loaded module, as a host reads them.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ModuleFixture.h"
#include "Utf8Paths.h"

namespace {

constexpr WORD kLanguage = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);  // 1033


// Every string the table must hold, by id.
const std::map<UINT, std::wstring> kStrings = {
#define GRADIX_STRING(id, text) {id, L"" text},
#include "StringTable.inc"
#undef GRADIX_STRING
};

class Resources : public ModuleFixture {
 protected:
  static HMODULE Handle() { return static_cast<HMODULE>(module_->Handle()); }
};

// Every id from 0 to 65535: the listed strings, with their exact texts, and
// nothing anywhere else.
TEST_F(Resources, StringTableHoldsExactlyItsStrings) {
  std::map<UINT, std::wstring> found;
  for (UINT id = 0; id <= 0xffff; ++id) {
    const wchar_t* text = nullptr;
    // With a length of 0, LoadStringW points into the resource itself: the
    // text is read as stored, UTF-16 and without a terminator.
    const int length = LoadStringW(Handle(), id, reinterpret_cast<LPWSTR>(&text), 0);
    if (length > 0) found[id] = std::wstring(text, length);
  }
  EXPECT_EQ(found, kStrings);
  // Stored for language 1033.
  for (const auto& [id, text] : kStrings)
    EXPECT_NE(FindResourceExW(Handle(), MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(id / 16 + 1), kLanguage), nullptr) << id;
}

TEST_F(Resources, RawDataItem) {
  HRSRC found = FindResourceExW(Handle(), MAKEINTRESOURCEW(10), MAKEINTRESOURCEW(200), kLanguage);
  ASSERT_NE(found, nullptr);
  ASSERT_EQ(SizeofResource(Handle(), found), 4u);
  const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(Handle(), found)));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::vector<unsigned>(bytes, bytes + 4), (std::vector<unsigned>{0x16, 0x25, 0x08, 0x59}));
}

TEST_F(Resources, VersionBlock) {
  const std::wstring path = PathFromUtf8(module_->Path()).wstring();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<unsigned char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xfeef04bdu);
  EXPECT_EQ(fixed->dwStrucVersion, 0x10000u);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x10000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x10000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);
  EXPECT_EQ(fixed->dwFileFlagsMask, 0u);
  EXPECT_EQ(fixed->dwFileFlags, 0x20u);
  EXPECT_EQ(fixed->dwFileOS, 0x10001u);
  EXPECT_EQ(fixed->dwFileType, 1u);
  EXPECT_EQ(fixed->dwFileSubtype, 0u);
  EXPECT_EQ(fixed->dwFileDateMS, 0u);
  EXPECT_EQ(fixed->dwFileDateLS, 0u);

  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(translation[0], 0x0409);
  EXPECT_EQ(translation[1], 0x04e4);

  // The block's texts and numbers are the module's interface: they stay
  // 1.0.0.0 when the release (project(VERSION), the tool's --version and the
  // package names) moves on, so that a release leaves the module's bytes
  // as they are.
  const std::map<std::wstring, std::wstring> strings = {
      {L"CompanyName", L"Brevoth"},       {L"FileDescription", L"Gradix Extension"},
      {L"FileVersion", L"1.0.0.0"},       {L"InternalName", L"Gradix"},
      {L"OriginalFilename", L"Gradix.mfx"}, {L"ProductName", L"Gradix Extension"},
      {L"ProductVersion", L"1.0.0.0"},
  };
  for (const auto& [key, value] : strings) {
    wchar_t* text = nullptr;
    const std::wstring query = L"\\StringFileInfo\\040904E4\\" + key;
    ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&text), &length))
        << std::string(key.begin(), key.end());
    EXPECT_EQ(std::wstring(text), value) << std::string(key.begin(), key.end());
  }
}

}  // namespace
