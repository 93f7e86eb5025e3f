// gradix info: what the module declares of itself through its entry points
// and, on Windows, what its file carries as resources, read through the
// system's resource functions as the host runtime reads them.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "Commands.h"
#include "Numbers.h"
#include "Printable.h"
#include "Session.h"
#include "WideText.h"

namespace {

// The identifier's four characters in memory order.
std::string IdentifierText(std::uint32_t identifier) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>(identifier >> (8 * i));
    text += c >= ' ' && c <= '~' ? c : '?';
  }
  return text;
}

void PrintDeclaration(const ModuleDeclaration& declaration) {
  std::printf("GetInfos by kind:");
  for (std::uint32_t kind = 0; kind < std::size(declaration.infos); ++kind) {
    const std::uint32_t answer = declaration.infos[kind];
    std::printf(answer > 9 ? "  %u: %u (%#x)" : "  %u: %u", kind, answer, answer);
  }
  const RunObjectInfos& record = declaration.record;
  std::printf("\n\nGetRunObjectInfos record:\n");
  std::printf("  conditions      %u\n", record.ConditionCount);
  std::printf("  actions         %u\n", record.ActionCount);
  std::printf("  expressions     %u\n", record.ExpressionCount);
  std::printf("  size value      %u\n", record.SizeValue);
  std::printf("  object flags    %#x\n", record.ObjectFlags);
  std::printf("  byte 24         %u\n", record.Byte24);
  std::printf("  field 26        %u\n", record.Field26);
  std::printf("  identifier      %s (%#010x)\n", IdentifierText(record.Identifier).c_str(), record.Identifier);
  std::printf("  field 32        %u\n", record.Field32);
  std::printf("\nGetRunObjectDataSize: %u bytes per run object\n", declaration.data_size);
  const std::uint32_t* dependencies = declaration.dependencies;
  std::printf("GetDependencies: %s\n", !dependencies ? "null" : *dependencies == 0 ? "an empty list" : "a list");
}

// Titles and parameter names as the module's file has them, where it has
// them; the expression list otherwise.
struct ExpressionStrings {
  std::string title;
  std::vector<std::string> parameters;
};

// What the expression list says of an expression.
ExpressionStrings Listed(const Expression& expression) {
  ExpressionStrings listed{std::string(expression.title), {std::string(kTimeParameterName)}};
  if (expression.shape == Shape::Overshoot) listed.parameters.push_back(std::string(kOvershootParameterName));
  return listed;
}

void PrintExpressions(const std::vector<ExpressionStrings>& strings, const char* source) {
  std::printf("\nExpressions, by position (%s):\n", source);
  for (const Expression& expression : kExpressions) {
    const ExpressionStrings& found = strings[expression.position];
    std::string parameters;
    for (const std::string& name : found.parameters) parameters += (parameters.empty() ? "" : ", ") + name;
    std::printf("  %2d  %-14s %s", expression.position, found.title.c_str(), parameters.c_str());
    const ExpressionStrings listed = Listed(expression);
    if (found.title != listed.title || found.parameters != listed.parameters)
      std::printf("   differs from the expression list");
    std::printf("\n");
  }
}

#if defined(_WIN32)
// With a buffer size of 0, LoadStringW hands out the resource's own text,
// which keeps any trailing blank; an absent string has length 0.
std::string LoadText(HMODULE module, unsigned id) {
  const wchar_t* text = nullptr;
  const int length = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
  return length > 0 ? Utf8FromWide({text, static_cast<std::size_t>(length)}) : std::string();
}

BOOL CALLBACK AddId(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR ids) {
  if (IS_INTRESOURCE(name))
    reinterpret_cast<std::vector<unsigned>*>(ids)->push_back(static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(name)));
  return TRUE;
}

// A resource type's numeric names.
std::vector<unsigned> ResourceIds(HMODULE module, LPCWSTR type) {
  std::vector<unsigned> ids;
  EnumResourceNamesW(module, type, &AddId, reinterpret_cast<LONG_PTR>(&ids));
  return ids;
}

BOOL CALLBACK AddLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR languages) {
  reinterpret_cast<std::set<unsigned>*>(languages)->insert(language);
  return TRUE;
}

std::set<unsigned> Languages(HMODULE module, LPCWSTR type, unsigned id) {
  std::set<unsigned> languages;
  EnumResourceLanguagesW(module, type, MAKEINTRESOURCEW(id), &AddLanguage, reinterpret_cast<LONG_PTR>(&languages));
  return languages;
}

std::string LanguageList(const std::set<unsigned>& languages) {
  std::string list;
  for (unsigned language : languages) list += (list.empty() ? "" : ", ") + std::to_string(language);
  return list.empty() ? "none" : list;
}

bool IsExpressionString(unsigned id) {
  const auto within = [id](int first, int end) { return id >= static_cast<unsigned>(first) && id < static_cast<unsigned>(end); };
  return within(kExpressions.front().TitleId(), kExpressions.back().TitleId() + 1) ||
         within(FirstParameterId(0), FirstParameterId(static_cast<int>(kExpressionCount)));
}

void PrintStrings(HMODULE module) {
  // A string table is stored in blocks of 16 strings; block b holds the ids
  // 16 (b - 1) to 16 b - 1.
  std::set<unsigned> languages;
  std::vector<std::pair<unsigned, std::string>> strings;
  for (unsigned block : ResourceIds(module, RT_STRING)) {
    languages.merge(Languages(module, RT_STRING, block));
    for (unsigned id = 16 * (block - 1); id < 16 * block; ++id) {
      std::string text = LoadText(module, id);
      if (!text.empty() && !IsExpressionString(id)) strings.emplace_back(id, std::move(text));
    }
  }
  std::printf("\nString table (language %s; the expression strings are listed above):\n",
              LanguageList(languages).c_str());
  for (const auto& [id, text] : strings) std::printf("  %5u  \"%s\"\n", id, text.c_str());
}

void PrintRawData(HMODULE module) {
  for (unsigned id : ResourceIds(module, RT_RCDATA)) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), RT_RCDATA);
    const DWORD size = found ? SizeofResource(module, found) : 0;
    const auto* bytes = found ? static_cast<const unsigned char*>(LockResource(LoadResource(module, found))) : nullptr;
    std::printf("\nRaw data %u (language %s, %lu bytes):", id, LanguageList(Languages(module, RT_RCDATA, id)).c_str(),
                static_cast<unsigned long>(size));
    for (DWORD i = 0; bytes && i < size && i < 64; ++i) std::printf(" %02x", bytes[i]);
    std::printf("%s\n", size > 64 ? " ..." : "");
  }
}

std::string Version(DWORD high, DWORD low) {
  return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." + std::to_string(HIWORD(low)) + "." +
         std::to_string(LOWORD(low));
}

void PrintVersion(HMODULE module) {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(module, path, MAX_PATH);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  std::vector<unsigned char> block(size);
  if (size == 0 || !GetFileVersionInfoW(path, 0, size, block.data())) {
    std::printf("\nVersion block: none\n");
    return;
  }
  std::printf("\nVersion block (language %s):\n", LanguageList(Languages(module, RT_VERSION, 1)).c_str());
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && length >= sizeof *fixed) {
    std::printf("  structure version  %#lx\n", fixed->dwStrucVersion);
    std::printf("  file version       %s\n", Version(fixed->dwFileVersionMS, fixed->dwFileVersionLS).c_str());
    std::printf("  product version    %s\n", Version(fixed->dwProductVersionMS, fixed->dwProductVersionLS).c_str());
    std::printf("  file flags mask    %#lx\n", fixed->dwFileFlagsMask);
    std::printf("  file flags         %#lx\n", fixed->dwFileFlags);
    std::printf("  operating system   %#lx\n", fixed->dwFileOS);
    std::printf("  file type          %lu\n", fixed->dwFileType);
    std::printf("  file subtype       %lu\n", fixed->dwFileSubtype);
    std::printf("  file date          %lu\n", fixed->dwFileDateMS << 16 | fixed->dwFileDateLS);
  }
  WORD* translations = nullptr;
  if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &length))
    length = 0;
  for (UINT i = 0; i + 1 < length / sizeof(WORD); i += 2) {
    wchar_t key[16];
    swprintf(key, 16, L"%04x%04x", translations[i], translations[i + 1]);
    std::printf("  translation        %#06x %#06x\n", translations[i], translations[i + 1]);
    // The names a version block's strings usually go by.
    for (const wchar_t* name : {L"Comments", L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName",
                                L"LegalCopyright", L"LegalTrademarks", L"OriginalFilename", L"PrivateBuild",
                                L"ProductName", L"ProductVersion", L"SpecialBuild"}) {
      const std::wstring query = L"\\StringFileInfo\\" + std::wstring(key) + L"\\" + name;
      wchar_t* value = nullptr;
      UINT value_length = 0;
      if (VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &value_length))
        std::printf("    %-18s \"%s\"\n", Utf8FromWide(name).c_str(),
                    Utf8FromWide({value, value_length > 0 && value[value_length - 1] == 0 ? value_length - 1 : value_length}).c_str());
    }
  }
}
#endif

int PrintInfo(Session& session) {
  std::printf("Module %s\n\n", Printable(session.Module().Path(), Keep::kUtf8).c_str());
  PrintDeclaration(session.Declaration());
  std::vector<ExpressionStrings> strings(kExpressionCount);
#if defined(_WIN32)
  HMODULE module = static_cast<HMODULE>(session.Module().Handle());
  for (const Expression& expression : kExpressions) {
    strings[expression.position].title = LoadText(module, expression.TitleId());
    for (int i = 0; i < expression.ParameterCount(); ++i)
      strings[expression.position].parameters.push_back(LoadText(module, FirstParameterId(expression.position) + i));
  }
  PrintExpressions(strings, "titles and parameter names from the string table");
  PrintStrings(module);
  PrintRawData(module);
  PrintVersion(module);
#else
  for (const Expression& expression : kExpressions) strings[expression.position] = Listed(expression);
  PrintExpressions(strings, "from the expression list");
  std::printf("\nResources: none in a native build; gradix.exe info shows those of Gradix.mfx.\n");
#endif
  return kExitDone;
}

}  // namespace

Command AddInfoCommand(CLI::App& program, CommonOptions& common) {
  CLI::App* command = program.add_subcommand("info", "Show what the module declares and carries");
  command->footer(
      "Shows what the module declares through its entry points: the GetInfos answers, the run-object record, "
      "the data size, the dependencies and the " + std::to_string(kExpressionCount) + " expressions" +
#if defined(_WIN32)
      "; and its string table, raw data and version block, read through the system's resource functions "
      "as the runtime that loads it reads them.\n\n"
      "Example:\n"
      "  gradix.exe info");
#else
      ". gradix.exe info also shows the resources of Gradix.mfx.\n\n"
      "Example:\n"
      "  gradix info");
#endif
  AddCommonOptions(*command, common);
  return {command, [&common] {
            Session session(common.module);
            return PrintInfo(session);
          }};
}
