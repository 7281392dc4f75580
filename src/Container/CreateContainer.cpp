#include "Container/CreateContainer.h"

#include "Container/ContainerClasses.h"

namespace qvapo {
namespace {

template <class Container>
ComPtr<IAudioProcessingObject> create(const ContainerOverrides& overrides) {
    return makeCom<Container>(overrides);
}

}  // namespace

ComPtr<IUnknown> createContainer(ContainerKind kind, const ContainerOverrides& overrides) {
    switch (kind) {
        case ContainerKind::LFX: return create<CAPOContainerLFX>(overrides);
        case ContainerKind::SFX: return create<CAPOContainerSFX>(overrides);
        case ContainerKind::GFX: return create<CAPOContainerGFX>(overrides);
        case ContainerKind::MFX: return create<CAPOContainerMFX>(overrides);
        case ContainerKind::EFX: return create<CAPOContainerEFX>(overrides);
        case ContainerKind::OSFX: return create<CAPOContainerOSFX>(overrides);
        case ContainerKind::OMFX: return create<CAPOContainerOMFX>(overrides);
        default: return nullptr;
    }
}

}  // namespace qvapo
