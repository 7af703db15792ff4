// A plain shared library (no bundle entries) for the shared-library tests: one
// function and one data symbol, found by their exact names.

extern "C"
{

    __attribute__((visibility("default"))) int qvSharedValue = 1234;

    __attribute__((visibility("default"))) int qvSharedAnswer()
    {
        return 42;
    }
}
