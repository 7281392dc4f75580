#include "Platform/Com/ClassFactory.h"

namespace qvapo {

/// The one interface of an aggregated object that does not delegate. The outer object holds it, finds
/// the inner object's interfaces through it, and ends the inner object's life by releasing it.
class InnerUnknown final : public ComObject<IUnknown> {
public:
    InnerUnknown(ComPtr<IUnknown> inner, IUnknown* outer)
        : reference_(std::move(inner)), inner_(dynamic_cast<ComRoot&>(*reference_)) {
        inner_.outer_ = outer;
    }

    // Detached first, so that releasing `reference_` counts on the inner object and not on the outer one.
    ~InnerUnknown() override { inner_.outer_ = nullptr; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object || iid == iidOf<IUnknown>())
            return ComDerived::QueryInterface(iid, object);
        *object = inner_.findInterface(iid);
        if (!*object)
            return E_NOINTERFACE;
        inner_.outer_->AddRef();
        return S_OK;
    }

private:
    ComPtr<IUnknown> reference_;
    ComRoot& inner_;
};

HRESULT ClassFactory::QueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (iid != iidOf<IClassFactory>() && iid != iidOf<IUnknown>())
        return E_NOINTERFACE;
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
}

ULONG ClassFactory::AddRef() { return ++moduleLockCount; }

ULONG ClassFactory::Release() { return --moduleLockCount; }

HRESULT ClassFactory::LockServer(BOOL lock) {
    moduleLockCount += lock ? 1 : -1;
    return S_OK;
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer && iid != iidOf<IUnknown>())
        return CLASS_E_NOAGGREGATION;
    return guarded([&] {
        ComPtr<IUnknown> created = create_();
        if (outer)
            created = makeCom<InnerUnknown>(std::move(created), outer);
        return created->QueryInterface(iid, object);
    });
}

}  // namespace qvapo
