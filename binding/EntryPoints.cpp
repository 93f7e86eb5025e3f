// The module's entry points, as the host calls them, and the run-object
// declaration. A run-time-only build: the lifecycle entry points keep no
// state and the editor-side ones answer with fixed neutral values. No entry
// point reads its arguments unless it says so, and none can fail.
#include <cstdint>
#include <iterator>

#include "ExpressionRoutines.h"
#include "ModuleInterface.h"

namespace {

// The record declares one condition. Its routine is never true, so that a
// host that ever invokes condition 0 gets an answer instead of a call to
// address zero.
std::int32_t GRADIX_CALL ConditionNeverTrue(RunObject*, Word, Word) { return 0; }

constinit const ConditionRoutine ConditionRoutines[] = {&ConditionNeverTrue, nullptr};
constinit const void* const ActionRoutines[] = {nullptr};
constinit const std::uint32_t DependencyList[] = {0};

// GetInfos answers by kind, the kind as the index; kinds above the table
// answer 0. The kinds and what the host makes of the answers are the host's;
// the module only supplies them.
constinit const std::uint32_t kInfos[] = {
    0x300,  // kind 0
    0,      // kind 1
    0x100,  // kind 2
    0,      // kinds 3, 4 and 5
    0,
    0,
    2,      // kind 6
    249,    // kind 7
    1,      // kind 8, the last
};

// The host-defined fields of the declaration record, as RunObjectInfos names
// them: the values are the host's to interpret.
constexpr std::uint16_t kSizeValue = 20;
constexpr std::uint32_t kObjectFlags = 0x2000;
constexpr std::uint8_t kByte24 = 100;
constexpr std::uint16_t kField26 = 0;
constexpr std::uint16_t kField32 = 1;

}  // namespace

extern "C" {

#if defined(_WIN32)
// The load notification: success for every notification, and nothing else
// runs at load or unload.
int GRADIX_CALL DllMain(void*, unsigned long, void*) { return 1; }
#endif

// ---- Module information and load/unload

std::uint32_t GRADIX_CALL GetInfos(std::uint32_t kind) { return kind < std::size(kInfos) ? kInfos[kind] : 0; }

std::uint16_t GRADIX_CALL GetRunObjectInfos(Word, RunObjectInfos* infos) {
  infos->Conditions = ConditionRoutines;
  infos->Actions = ActionRoutines;
  infos->Expressions = ExpressionRoutines;
  infos->ConditionCount = 1;
  infos->ActionCount = 0;
  infos->ExpressionCount = kExpressionCount;
  infos->SizeValue = kSizeValue;
  infos->ObjectFlags = kObjectFlags;
  infos->Byte24 = kByte24;
  infos->Field26 = kField26;
  infos->Identifier = kRunObjectIdentifier;
  infos->Field32 = kField32;
  return 1;
}

// The bytes the host allocates for each run object: 184.
std::uint32_t GRADIX_CALL GetRunObjectDataSize(Word, Word) { return sizeof(RunObject); }

const std::uint32_t* GRADIX_CALL GetDependencies() { return DependencyList; }
void* GRADIX_CALL GetHelpFileName() { return nullptr; }
std::int32_t GRADIX_CALL Initialize(Word, Word) { return 0; }
std::int32_t GRADIX_CALL Free(Word) { return 0; }

// ---- Run-time lifecycle

std::int32_t GRADIX_CALL CreateRunObject(Word, Word, Word) { return 0; }
std::int32_t GRADIX_CALL DestroyRunObject(Word, Word) { return 0; }
std::int32_t GRADIX_CALL HandleRunObject(Word) { return 0; }
std::int32_t GRADIX_CALL DisplayRunObject(Word) { return 0; }
std::int32_t GRADIX_CALL PauseRunObject(Word) { return 0; }
std::int32_t GRADIX_CALL ContinueRunObject(Word) { return 0; }
void GRADIX_CALL StartApp(Word, Word) {}
void GRADIX_CALL EndApp(Word, Word) {}
void GRADIX_CALL StartFrame(Word, Word, Word) {}
void GRADIX_CALL EndFrame(Word, Word, Word) {}
void* GRADIX_CALL GetDebugTree(Word) { return nullptr; }
void GRADIX_CALL GetDebugItem(Word, Word, Word) {}
void GRADIX_CALL EditDebugItem(Word, Word) {}
std::int32_t GRADIX_CALL SaveRunObject(Word, Word) { return 1; }
std::int32_t GRADIX_CALL LoadRunObject(Word, Word) { return 1; }

// ---- Editor-side entry points, inert in this build

std::int32_t GRADIX_CALL LoadObject(Word, Word, Word, Word) { return 0; }
void GRADIX_CALL UnloadObject(Word, Word, Word) {}
void GRADIX_CALL PutObject(Word, Word, Word, Word) {}
void GRADIX_CALL RemoveObject(Word, Word, Word, Word) {}
std::int32_t GRADIX_CALL CreateObject(Word, Word, Word) { return -1; }
std::int32_t GRADIX_CALL EditObject(Word, Word, Word, Word) { return 0; }
void GRADIX_CALL GetObjectRect(Word, Word, Word, Word) {}
std::int32_t GRADIX_CALL IsTransparent(Word, Word, Word, Word, Word) { return 0; }
void GRADIX_CALL PrepareToWriteObject(Word, Word, Word) {}
void GRADIX_CALL UpdateFileNames(Word, Word, Word, Word) {}
std::int32_t GRADIX_CALL UsesFile(Word, Word) { return 0; }
void GRADIX_CALL CreateFromFile(Word, Word, Word) {}
void GRADIX_CALL DuplicateObject(Word, Word, Word) {}
void GRADIX_CALL GetObjInfos(Word, Word, Word, Word, Word, Word, Word) {}
std::int32_t GRADIX_CALL GetTextCaps(Word, Word) { return 0; }
std::int32_t GRADIX_CALL GetTextAlignment(Word, Word) { return 0; }
void GRADIX_CALL SetTextAlignment(Word, Word, Word) {}
std::int32_t GRADIX_CALL GetTextFont(Word, Word, Word, Word, Word) { return 1; }
std::int32_t GRADIX_CALL SetTextFont(Word, Word, Word, Word) { return 1; }
std::int32_t GRADIX_CALL GetTextClr(Word, Word) { return 0; }
void GRADIX_CALL SetTextClr(Word, Word, Word) {}
std::int32_t GRADIX_CALL GetFilters(Word, Word, Word, Word) { return 0; }
std::int32_t GRADIX_CALL GetConditionMenu(Word, Word, Word) { return 0; }
std::int32_t GRADIX_CALL GetActionMenu(Word, Word, Word) { return 0; }
std::int32_t GRADIX_CALL GetExpressionMenu(Word, Word, Word) { return 0; }
std::int32_t GRADIX_CALL GetConditionCodeFromMenu(Word, Word) { return -1; }
std::int32_t GRADIX_CALL GetActionCodeFromMenu(Word, Word) { return -1; }
std::int32_t GRADIX_CALL GetExpressionCodeFromMenu(Word, Word) { return -1; }
void GRADIX_CALL GetConditionString(Word, Word, Word, Word) {}
void GRADIX_CALL GetActionString(Word, Word, Word, Word) {}
void GRADIX_CALL GetExpressionString(Word, Word, Word, Word) {}
void GRADIX_CALL InitParameter(Word, Word, Word) {}
void GRADIX_CALL EditParameter(Word, Word, Word) {}
void GRADIX_CALL GetParameterString(Word, Word, Word, Word, Word) {}
void GRADIX_CALL GetConditionTitle(Word, Word, Word, Word, Word) {}
void GRADIX_CALL GetActionTitle(Word, Word, Word, Word, Word) {}
void GRADIX_CALL GetExpressionTitle(Word, Word, Word, Word) {}
std::int32_t GRADIX_CALL GetConditionInfos(Word, Word) { return 0; }
std::int32_t GRADIX_CALL GetActionInfos(Word, Word) { return 0; }
std::int32_t GRADIX_CALL GetExpressionInfos(Word, Word) { return 0; }
std::int32_t GRADIX_CALL UpdateEditStructure(Word, Word) { return 0; }
void GRADIX_CALL GetExpressionParam(Word, Word, Word, Word, Word) {}
std::int32_t GRADIX_CALL GetProperties(Word, Word, Word) { return 1; }
void GRADIX_CALL ReleaseProperties(Word, Word, Word) {}
std::int32_t GRADIX_CALL GetPropValue(Word, Word, Word) { return 0; }
void GRADIX_CALL SetPropValue(Word, Word, Word, Word) {}
std::int32_t GRADIX_CALL IsPropEnabled(Word, Word, Word) { return 1; }
std::int32_t GRADIX_CALL GetPropCheck(Word, Word, Word) { return 0; }
void GRADIX_CALL SetPropCheck(Word, Word, Word, Word) {}
std::int32_t GRADIX_CALL GetPropCreateParam(Word, Word, Word) { return 0; }
void GRADIX_CALL ReleasePropCreateParam(Word, Word, Word, Word) {}
std::int32_t GRADIX_CALL EditProp(Word, Word, Word) { return 0; }

}  // extern "C"
