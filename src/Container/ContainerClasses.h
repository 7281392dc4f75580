#pragma once

// The seven classes of container. They differ in their kind and in the interfaces that they answer.

#include <utility>

#include "Container/APOContainer.h"
#include "Container/Formats/CustomFormatList.h"

namespace qvapo {

/// A container of one kind, which answers that kind's marker interface.
template <ContainerKind kind, class Marker>
class ContainerOfKind : public ComDerived<CAPOContainer, Marker> {
public:
    explicit ContainerOfKind(ContainerOverrides overrides = {})
        : ComDerived<CAPOContainer, Marker>(kind, std::move(overrides)) {}
};

/// Adds the lists of effects.
template <class Container>
class WithEffectLists : public ComDerived<Container, IAudioSystemEffects2> {
public:
    using ComDerived<Container, IAudioSystemEffects2>::ComDerived;

    HRESULT STDMETHODCALLTYPE GetEffectsList(GUID** effects, UINT* count, HANDLE changedEvent) override {
        return guarded([&] { return this->effectLists().GetEffectsList(effects, count, changedEvent); });
    }

    // No interface that we answer has these two, so the engine does not reach them.
    HRESULT GetControllableSystemEffectsList(AUDIO_SYSTEMEFFECT** effects, UINT* count, HANDLE changedEvent) {
        return guarded([&] {
            return this->effectLists().GetControllableSystemEffectsList(effects, count, changedEvent);
        });
    }
    HRESULT SetAudioSystemEffectState(GUID effect, AUDIO_SYSTEMEFFECT_STATE state) {
        return this->effectLists().SetAudioSystemEffectState(effect, state);
    }
};

/// Adds the list of special output formats.
template <class Container>
class WithCustomFormats : public ComDerived<Container, IAudioSystemEffectsCustomFormats> {
public:
    using ComDerived<Container, IAudioSystemEffectsCustomFormats>::ComDerived;

    HRESULT STDMETHODCALLTYPE GetFormatCount(UINT* count) override {
        return guarded([&] { return formats_.gather(this->modules(), count); });
    }
    HRESULT STDMETHODCALLTYPE GetFormat(UINT index, IAudioMediaType** format) override {
        return formats_.format(index, format);
    }
    HRESULT STDMETHODCALLTYPE GetFormatRepresentation(UINT index, LPWSTR* text) override {
        return formats_.displayName(index, text);
    }

private:
    CustomFormatList formats_;
};

using CAPOContainerLFX = ContainerOfKind<ContainerKind::LFX, IQVAPOLFX>;
using CAPOContainerSFX = WithEffectLists<ContainerOfKind<ContainerKind::SFX, IQVAPOSFX>>;
using CAPOContainerGFX = WithCustomFormats<ContainerOfKind<ContainerKind::GFX, IQVAPOGFX>>;
using CAPOContainerMFX = WithCustomFormats<WithEffectLists<ContainerOfKind<ContainerKind::MFX, IQVAPOMFX>>>;
using CAPOContainerEFX = WithCustomFormats<WithEffectLists<ContainerOfKind<ContainerKind::EFX, IQVAPOEFX>>>;
using CAPOContainerOSFX = WithEffectLists<ContainerOfKind<ContainerKind::OSFX, IQVAPOOSFX>>;
using CAPOContainerOMFX =
    WithCustomFormats<WithEffectLists<ContainerOfKind<ContainerKind::OMFX, IQVAPOOMFX>>>;

}  // namespace qvapo
