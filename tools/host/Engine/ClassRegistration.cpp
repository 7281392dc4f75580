/*
 * Turns a plain function into a COM class of this process. A factory calls the function for each
 * object requested and asks the result for the wanted interface; the constructor registers that
 * factory and the destructor revokes it by its cookie.
 */
#include "Engine/ClassRegistration.h"

#include <stdexcept>

#include "Platform/Com/ComObject.h"

namespace qvapo::engine {
namespace {

class FunctionFactory final : public ComObject<IClassFactory> {
public:
    explicit FunctionFactory(ClassRegistration::Create create) : create_(std::move(create)) {}

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        *object = nullptr;
        // `create_` takes no outer object, so aggregation is refused.
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return guarded([&] {
            const ComPtr<IUnknown> created = create_();
            // The query takes a reference of its own, so `created` can release its one on return.
            // A null result becomes E_FAIL.
            return created ? created->QueryInterface(iid, object) : E_FAIL;
        });
    }

    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    const ClassRegistration::Create create_;
};

}  // namespace

ComPtr<IUnknown> ClassRegistration::makeFactory(Create create) {
    return makeCom<FunctionFactory>(std::move(create));
}

ClassRegistration::ClassRegistration(const CLSID& clsid, Create create) {
    const ComPtr<IUnknown> factory = makeFactory(std::move(create));
    if (FAILED(
            CoRegisterClassObject(clsid, factory.get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_)))
        throw std::runtime_error("cannot register the COM class " + guidToString(clsid));
}

ClassRegistration::~ClassRegistration() { CoRevokeClassObject(cookie_); }

}  // namespace qvapo::engine
