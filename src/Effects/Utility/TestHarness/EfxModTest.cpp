/*
 * Holds a chain that runs from a source through the inner modules to an end module, and takes it
 * through its life. link() initialises the modules and points each at the one before it,
 * LockChain() gives them formats, a frame count and the running state, and ProcessBlock() hands a
 * record to the source and pulls from the end. A nonzero lockedFrames_ marks the chain as locked,
 * and both ProcessBlock() and unlink() go by it.
 */
#include "Effects/Utility/TestHarness/EfxModTest.h"

#include <algorithm>

#include "DSP/Primitives/FpuMode.h"
#include "Effects/VoiceCapture/StftEfxMods.h"

namespace qvapo {

EfxModTest::~EfxModTest() { unlink(); }

HRESULT EfxModTest::CreatePropertyManager() {
    return guarded([&] {
        properties_ = makeCom<VirtualPropertyManager>();
        return S_OK;
    });
}

void EfxModTest::LoadParameterTable(std::span<const TestParameter> records) {
    // A list shorter than the table overwrites the front entries and leaves the rest.
    parameters_.resize(std::max(parameters_.size(), records.size()));
    std::ranges::copy(records, parameters_.begin());
}

core_status EfxModTest::SetParameter(uint32_t id, float value) {
    const auto record = std::ranges::find(parameters_, id, &TestParameter::id);
    if (record == parameters_.end() || !properties_)
        return CORE_BAD_INDEX;
    properties_->setProperty(record->key, MakePropVariantFromFloat(record->type, value));
    MarkChanged();
    return CORE_OK;
}

bool EfxModTest::link(std::initializer_list<Module> inner) {
    unlink();
    if (std::ranges::any_of(inner, [](const Module& module) { return !module; }))
        return false;
    // Both ends are members of this object; a ComPtr can hold them because their Release() deletes
    // nothing.
    modules_.emplace_back(&source_);
    modules_.insert(modules_.end(), inner);
    modules_.emplace_back(&dest_);

    for (const Module& module : modules_) {
        if (FAILED(module->Initialize(properties_.get()))) {
            unlink();
            return false;
        }
    }
    for (size_t i = 1; i < modules_.size(); ++i)
        modules_[i]->SetSourceModule(modules_[i - 1].get());
    return true;
}

void EfxModTest::unlink() {
    // A locked chain leaves the running state before its modules are uninitialised. The list goes
    // last, since both steps walk it.
    if (lockedFrames_ != 0)
        UnlockChain();
    for (const Module& module : modules_)
        module->Uninitialize();
    modules_.clear();
}

void EfxModTest::SetFormats(const EfxFormat& in, const EfxFormat& out, const LumoTestRunFormat& run) {
    inFormat_ = in;
    outFormat_ = out;
    runFormat_ = run;
}

HRESULT EfxModTest::LockChain() {
    const ScopedFpuMode designMode;
    const uint32_t frames = runFormat_.blockFrames;
    const bool usable =
        !modules_.empty() && frames != 0 && inFormat_.isPlanarFloat() && outFormat_.isPlanarFloat();
    HRESULT result = usable ? S_OK : E_FAIL;
    const auto onEachModule = [&](auto step) {
        // Once a step fails, the shared result ends this pass and skips the later ones, so a pass
        // begins only after the one before it succeeded on the whole chain.
        for (auto module = modules_.begin(); module != modules_.end() && SUCCEEDED(result); ++module)
            result = step(**module);
    };
    onEachModule([&](IAPOEfxMod& module) { return module.SetFormats(inFormat_, outFormat_); });
    onEachModule([&](IAPOEfxMod& module) { return module.SetFrameCount(frames); });
    onEachModule([](IAPOEfxMod& module) {
        const HRESULT prepared = module.SetState(ModuleState::Prepare);
        return FAILED(prepared) ? prepared : module.SetState(ModuleState::Running);
    });
    // After a failure this is 0, which makes ProcessBlock() refuse to run.
    lockedFrames_ = SUCCEEDED(result) ? frames : 0;
    return result;
}

void EfxModTest::UnlockChain() {
    for (const Module& module : modules_) {
        module->SetState(ModuleState::Stopped);
        module->SetState(ModuleState::Released);
    }
    lockedFrames_ = 0;
}

HRESULT EfxModTest::ProcessBlock(const band_table& record) {
    if (lockedFrames_ == 0)
        return E_FAIL;
    const ScopedFpuMode asInAContainer;
    // Reading the flag also clears it. It starts out true, so the first block applies pending
    // changes as well.
    if (std::exchange(changed_, false)) {
        for (const Module& module : modules_)
            module->ApplyPendingChanges();
    }
    source_.setBlock(record);
    // The pull runs back from the end module to the source, which therefore needs its record
    // first.
    return dest_.PullBlock(record);
}

EfxModTest::Module FDEfxModTest::CreateSTFTModule() { return makeCom<CSTFTEfxMod>(); }

EfxModTest::Module FDEfxModTest::CreateISTFTModule() { return makeCom<CISTFTEfxMod>(); }

PropVariant MakePropVariantString(const wchar_t* text) {
    try {
        return text ? PropVariant(text) : PropVariant();
    } catch (const std::bad_alloc&) {
        return {};
    }
}

PropVariant MakePropVariantFromFloat(VARTYPE type, float value) {
    switch (type) {
        case VT_R4: return MakePropVariantR4(value);
        case VT_BOOL: return MakePropVariantBool(value != 0);
        default: return {};
    }
}

}  // namespace qvapo
