#pragma once
// The null device opened through the driver component's device manager, as
// the program opens hardware, and that manager as a root's driver host. The
// manager's block thread then calls the root given to `start`.

#include "audio/drosk/adroskdevicemanager.h"
#include "audio/drosk/pdroskdevice.h"
#include "audio/engine/qebprocessroot.h"
#include "base/components/fcomponentregistry.h"
#include "platform/audiodriver/nulldevice.h"

#include <gtest/gtest.h>

class QebTestManagedNullDevice final : public IQebRootDriverHost
{
public:
    QebTestManagedNullDevice() = default;
    ~QebTestManagedNullDevice() { close(); }
    QebTestManagedNullDevice(const QebTestManagedNullDevice&) = delete;
    QebTestManagedNullDevice& operator=(const QebTestManagedNullDevice&) = delete;

    // Paced, so the engine starts and stops between blocks as with hardware.
    // Fails the test (call it under ASSERT_NO_FATAL_FAILURE) when the
    // manager or the device does not open.
    void open(int32 blockSize, Platform::Audio::NullDeviceHooks* hooks, const char16* deviceName)
    {
        Platform::Audio::NullDeviceSettings settings;
        settings.blockSize = blockSize;
        settings.paced = true;
        nullDevice().configure(settings);
        nullDevice().setHooks(hooks);
        ADroskDeviceManager::registerComponent();
        CmObject* object =
            FComponentRegistry::instance()->createComponent(nullptr, "Drosk", "Device Manager");
        ASSERT_NE(object, nullptr);
        void* answer = nullptr;
        ASSERT_EQ(object->queryInterface(Veltraxon::Drosk::IDeviceManager::iid, &answer),
                  Veltraxon::kResultOk);
        object->release();
        manager = static_cast<Veltraxon::Drosk::IDeviceManager*>(answer);
        ASSERT_EQ(manager->initialize(nullptr), Veltraxon::kResultOk);
        Veltraxon::Drosk::String128 error{};
        driverDevice = manager->openDevice(u"Null Device", error);
        ASSERT_NE(driverDevice, nullptr);
        device = new PDroskDevice(deviceName, driverDevice);
    }

    void start(QebProcessRoot& root)
    {
        manager->update();
        root.setDriverHost(this);
        manager->setProcessor(&root);
    }

    // The block thread stops and no longer calls the root.
    void stop()
    {
        if (!manager) return;
        manager->stop(true);
        manager->setProcessor(nullptr);
    }

    // After `stop`, once nothing holds the device's ports any more.
    void close()
    {
        stop();
        if (device) device->releaseRef();
        device = nullptr;
        driverDevice = nullptr;
        if (manager)
        {
            manager->terminate();
            manager->release();
        }
        manager = nullptr;
        nullDevice().setHooks(nullptr);
    }

    Platform::Audio::NullDevice& nullDevice() { return *backend.findDevice("Null Device"); }

    double getSampleRate() override { return manager->getSampleRate(); }
    int32 getBlockSize() override { return manager->getBlockSize(); }
    bool isDriverRunning() override { return manager->isStarted(); }
    void setProcessorMask(uint64) override {}
    int32 getProcessLevel() override { return 0; }

    Platform::Audio::NullBackend backend;
    Platform::Audio::ScopedBackends scope{{&backend}};
    Veltraxon::Drosk::IDeviceManager* manager = nullptr;
    Veltraxon::Drosk::IDevice* driverDevice = nullptr;
    PDroskDevice* device = nullptr;
};
