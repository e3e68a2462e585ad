// Loads the tiny plug-in with the dynamic loader and talks to its pen only
// through the IPen table, as the registry does.
#include <KelvoPenCommon.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    void* handle = dlopen(argv[1], RTLD_NOW);
    if (!handle) {
        std::printf("tiny pen: dlopen failed: %s\n", dlerror());
        return 1;
    }
    using Create = Kelvo::IPen* (*)();
    auto create = reinterpret_cast<Create>(dlsym(handle, "createPenInst"));
    if (!create) {
        std::printf("tiny pen: no createPenInst\n");
        return 1;
    }
    Kelvo::IPen* pen = create();
    int failures = 0;
    auto expect = [&](bool ok, const char* what) {
        if (!ok) {
            std::printf("tiny pen: FAILED %s\n", what);
            ++failures;
        }
    };
    expect(pen != nullptr, "pen made");
    if (pen) {
        expect(pen->GetSize() == 10.0f, "default size");
        expect(pen->GetMaxSettingValue() == 80.0f, "plug-in override");
        Kelvo::String text;
        text.Construct("3;abc");
        expect(pen->SetAdvancedSetting(&text), "advanced setting accepted");
        expect(std::strcmp(pen->GetAdvancedSetting()->GetPointer(), "3;") == 0, "version kept");
        Kelvo::PointF p{10, 20};
        Kelvo::RectF r = pen->GetStrokeRect(&p, nullptr, nullptr, 1, 5, false, nullptr);
        expect(r.left == 5 && r.top == 15 && r.right == 15 && r.bottom == 25, "stroke rect");
        delete pen;
    }
    dlclose(handle);
    if (failures == 0) std::printf("tiny pen: ok\n");
    return failures == 0 ? 0 : 1;
}
