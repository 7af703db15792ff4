// Value proxies, aliases and selectors: the detached defaults, retargeting
// with controller and tag, edits through a proxy, a dying target, nested
// proxies, the plug-in face and the identifiers plug-ins rely on.

#include "base/values/uvalueproxy.h"

#include "base/notify/fhostclasses.h"
#include "base/object/fclass.h"
#include "base/object/iids.h"
#include "valuetestsupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <thread>

using namespace valuetest;

// A proxy without a target answers the getters from fixed values of its own and drops every edit
// without an error: setValue, increment, editValue and fromString below all leave the value at 0.
TEST(UValueProxy, DetachedAnswersItsDefaults)
{
    UValueProxy proxy;
    EXPECT_EQ(proxy.getTag(), -1);
    EXPECT_EQ(proxy.getTarget(), nullptr);
    EXPECT_EQ(proxy.getValue(), 0); // its own on/off state
    EXPECT_EQ(proxy.getMin(), 0);
    EXPECT_EQ(proxy.getMax(), 1);
    // This is no clamp into the range: with a maximum of 1, clamping 7 would give 1, but the
    // detached proxy answers 0.
    EXPECT_EQ(proxy.bound(7), 0);
    EXPECT_EQ(proxy.getNormalized(), 0.0f);
    EXPECT_EQ(proxy.getFloatValue(), 0.0f);
    EXPECT_TRUE(proxy.hasUnitSteps());
    EXPECT_FALSE(proxy.isEnabled());
    EXPECT_FALSE(proxy.resetToDefault());
    EXPECT_FALSE(proxy.hasEditBracketing());
    EXPECT_EQ(proxy.getValueType(), 0);
    EXPECT_EQ(proxy.getKind(), 0);
    proxy.setValue(1);
    proxy.increment();
    proxy.editValue(1);
    proxy.fromString(u"On");
    EXPECT_EQ(proxy.getValue(), 0);
    // The string is filled beforehand because a detached toString must leave the caller's text as
    // it is, not clear it.
    Veltraxon::String text("kept");
    proxy.toString(text);
    EXPECT_EQ(text, "kept");
}

TEST(UValueProxy, ForwardsToItsTarget)
{
    UIntValue target(-10, 10);
    target.setValue(4);
    UValueProxy proxy(&target);
    EXPECT_EQ(proxy.getValue(), 4);
    EXPECT_EQ(proxy.getMin(), -10);
    EXPECT_EQ(proxy.getValueType(), 1);
    EXPECT_EQ(textOf(proxy), "4");
    proxy.setValue(6);
    EXPECT_EQ(target.getValue(), 6);
    proxy.increment();
    EXPECT_EQ(target.getValue(), 7);
    // The trailing plus makes the text relative: 3 is added to the current 7, which gives 10,
    // whereas an absolute reading would have given 3.
    proxy.fromString(u"3+");
    EXPECT_EQ(target.getValue(), 10);
    // Halfway through the range -10 to 10 is -10 + 0.5 * 20 = 0, so the proxy scales by the
    // target's range and not by its own 0 to 1.
    proxy.setNormalized(0.5f);
    EXPECT_EQ(target.getValue(), 0);
    proxy.setTag(12);
    EXPECT_EQ(target.getTag(), 12);
    EXPECT_EQ(proxy.getTag(), 12);
    proxy.setImmediateNotify(true);
    EXPECT_TRUE(target.isImmediateNotify());
    EXPECT_TRUE(proxy.isImmediateNotify());

    // The plug-in face's getters reach the target as well.
    EXPECT_EQ(proxy.asInterface()->getIntValue(), 0);
    EXPECT_EQ(proxy.asInterface()->getIntMax(), 10);

    // The target's changes reach the proxy's dependents as soon as the
    // target tells them.
    idlePass();
    // Attached only after the idle pass has flushed the notices left by the edits above; otherwise
    // they could be counted together with the one change made below.
    CountingDependent dependent(&proxy);
    // No idle pass is needed before the count, because setImmediateNotify(true) reached the target
    // earlier and it now tells its dependents at once.
    target.setValue(-3);
    EXPECT_EQ(dependent.count(UValue::kChanged), 1);
    proxy.setTarget(nullptr);
}

TEST(UValueProxy, RetargetingTakesControllerAndTagAndLetsGo)
{
    RecordingController x;
    auto* a = new UIntValue(0, 10);
    a->setController(&x, 5, false);
    auto* b = new UIntValue(0, 10);
    b->setTag(7);
    UValueProxy proxy(a);
    EXPECT_EQ(proxy.getTag(), 5);
    EXPECT_EQ(proxy.getController(), &x);
    // One reference comes from new and one is held by the proxy. Retargeting has to move the
    // proxy's share, which is why a falls back to 1 and b rises to 2 below.
    EXPECT_EQ(a->getRefCount(), 2);

    CountingDependent dependent(&proxy);
    proxy.setTarget(b);
    EXPECT_EQ(dependent.count(UValue::kChanged), 1); // at once on the GUI thread
    EXPECT_EQ(proxy.getTag(), 7);
    // b has no controller, and the proxy takes over that absence too: x, which came with a, must
    // not linger after the switch.
    EXPECT_EQ(proxy.getController(), nullptr);
    EXPECT_EQ(a->getRefCount(), 1);
    EXPECT_EQ(b->getRefCount(), 2);
    dependent.codes.clear();
    a->setValue(3); // no longer heard
    idlePass();
    EXPECT_TRUE(dependent.codes.empty());

    // The same target with nothing changed tells nobody; a changed tag does.
    proxy.setTarget(b);
    EXPECT_TRUE(dependent.codes.empty());
    // The tag changes on b directly. Setting the same target once more is then no empty call: the
    // proxy compares, picks up 8 in place of 7 and tells its dependents once.
    b->setTag(8);
    proxy.setTarget(b);
    EXPECT_EQ(proxy.getTag(), 8);
    EXPECT_EQ(dependent.count(UValue::kChanged), 1);

    // setControllerBoth reaches both and is told.
    dependent.codes.clear();
    proxy.setControllerBoth(&x, 9);
    EXPECT_EQ(b->getController(), &x);
    EXPECT_EQ(b->getTag(), 9);
    EXPECT_EQ(proxy.getTag(), 9);
    EXPECT_EQ(dependent.count(UValue::kChanged), 1);
    b->setController(nullptr, 0, false);

    proxy.setTarget(nullptr);
    EXPECT_EQ(b->getRefCount(), 1);
    // After this detach the tag is 0, not the -1 of a proxy that never had a target, so the tag
    // alone does not tell whether a proxy is attached.
    EXPECT_EQ(proxy.getTag(), 0);
    // The counts were checked to be 1 beforehand, so these calls give back the last references,
    // the ones from new.
    a->releaseRef();
    b->releaseRef();
}

TEST(UValueProxy, RetargetingOffTheGuiThreadHonoursTheNotificationBits)
{
    UIntValue a(0, 1), b(0, 1);
    UValueProxy proxy(&a);
    CountingDependent dependent(&proxy);
    proxy.enableNotify(false);
    // The bit of a is on while the proxy's is off. The thread below then retargets to a in
    // silence, so an enabled target alone does not bring the notice about.
    a.enableNotify(true);
    proxy.setTarget(&b); // the GUI thread: told whatever the bits say
    EXPECT_EQ(dependent.count(UValue::kChanged), 1);
    // The thread serves only to make the call off the GUI thread. Joining it at once means that
    // the retarget is complete before the checks read the proxy and the counter.
    std::thread([&] { proxy.setTarget(&a); }).join();
    idlePass();
    EXPECT_EQ(dependent.count(UValue::kChanged), 1);
    // The disabled bit suppresses the notice and not the retarget: the proxy has moved to a
    // although the count still stands at 1.
    EXPECT_EQ(proxy.getTarget(), &a);
    proxy.enableNotify(true);
    std::thread([&] { proxy.setTarget(&b); }).join();
    EXPECT_EQ(dependent.count(UValue::kChanged), 1); // deferred to the idle pass
    idlePass();
    EXPECT_EQ(dependent.count(UValue::kChanged), 2);
    proxy.setTarget(nullptr);
}

TEST(UValueProxy, EditsReachTheProxysControllerOnlyWithoutTheTargets)
{
    RecordingController own;
    RecordingController targets;
    UIntValue target(0, 10);
    UValueProxy proxy(&target);
    // Unlike setTag, which a plain proxy passes on to its target, the controller stays with the
    // proxy. That leaves the target without one, the case in which the proxy's own controller
    // hears the edits.
    proxy.setController(&own, 1, false); // not forwarded
    EXPECT_EQ(target.getController(), nullptr);
    proxy.editValue(3);
    EXPECT_EQ(target.getValue(), 3);
    EXPECT_EQ(own.events.size(), 1u);
    // Full scale on the range 0 to 10 is 10. With true as the second argument the call reaches the
    // controller as an edit does, so the events go from 1 to 2.
    proxy.setNormalizedValue(1.0f, true);
    EXPECT_EQ(target.getValue(), 10);
    EXPECT_EQ(own.events.size(), 2u);

    target.setController(&targets, 2, false);
    proxy.setController(&own, 1, false);
    // Both sides have a controller now. The edit goes to the target's alone, and own stays at 2
    // events, so one edit is not reported twice.
    proxy.editValue(4);
    EXPECT_EQ(targets.events.size(), 1u);
    EXPECT_EQ(own.events.size(), 2u);
    target.setController(nullptr, 0, false);
    proxy.setController(nullptr, 0, false);
    proxy.setTarget(nullptr);
}

TEST(UValueProxy, ADyingTargetDetachesItAndItsDependentsHear)
{
    auto* target = new UIntValue(0, 5);
    target->setValue(2);
    UValueProxy proxy(target);
    CountingDependent dependent(&proxy);
    target->releaseRef(); // the proxy's reference remains
    EXPECT_EQ(proxy.getValue(), 2);
    // The delete goes past the reference count, which still stands at 1 for the proxy. The proxy
    // therefore has to hear of the destruction and drop its pointer; a later release or read
    // through it would touch freed memory.
    delete target; // destroyed outright, as a member value is
    EXPECT_EQ(proxy.getTarget(), nullptr);
    EXPECT_EQ(dependent.count(UValue::kChanged), 1);
    EXPECT_FALSE(proxy.isEnabled());
}

TEST(UValueProxy, NestedProxiesFindTheFinalTarget)
{
    UIntValue value(0, 3);
    UValueProxy inner(&value);
    UValueProxy outer(&inner);
    // The final target is found by following proxy after proxy until a value that is no proxy,
    // while getTargetInterface below stops at the first hop and answers inner.
    EXPECT_EQ(outer.getFinalTarget(), &value);
    EXPECT_EQ(outer.getFinalTargetInterface(), value.asInterface());
    EXPECT_EQ(outer.getTargetInterface(), inner.asInterface());
    outer.setValue(2);
    EXPECT_EQ(value.getValue(), 2);
    // outer still points at inner here. A chain that ends in a detached proxy has no final target
    // at all; the answer is null and not the last proxy reached.
    inner.setTarget(nullptr);
    EXPECT_EQ(outer.getFinalTarget(), nullptr);
    EXPECT_EQ(outer.getFinalTargetInterface(), nullptr);
    outer.setTarget(nullptr);

    // A copy attaches to the same target and takes its controller and tag.
    RecordingController controller;
    // Controller and tag are put on the value before inner attaches, since a proxy takes them over
    // at the moment its target is set.
    value.setController(&controller, 4, false);
    inner.setTarget(&value);
    UValueProxy copy(inner);
    EXPECT_EQ(copy.getTarget(), &value);
    EXPECT_EQ(copy.getTag(), 4);
    copy.setTarget(nullptr);
    inner.setTarget(nullptr);
    value.setController(nullptr, 0, false);
}

TEST(UValueProxy, PlugInFaceRetargetsByInterface)
{
    // Created on the heap because the proxy is handled through counted interface pointers here:
    // each successful query is paired with a release, and the reference from new goes last.
    auto* proxy = new UValueProxy;
    void* answered = nullptr;
    ASSERT_EQ(proxy->queryInterface(Veltraxon::kIValueProxyIid.toTUID(), &answered), Veltraxon::kResultOk);
    auto* face = static_cast<Veltraxon::IValueProxy*>(answered);
    UIntValue value(0, 9);
    EXPECT_EQ(face->setTargetFromUnknown(value.asInterface()), Veltraxon::kResultOk);
    EXPECT_EQ(proxy->getTarget(), &value);
    EXPECT_EQ(face->getTargetInterface(), value.asInterface());
    CmObject notAValue;
    // An object that is not a value counts as no target. The proxy lets go of the value it had
    // instead of keeping it, so a caller cannot rely on the old target after a failed attempt.
    face->setTargetFromUnknown(&notAValue);
    EXPECT_EQ(proxy->getTarget(), nullptr);
    EXPECT_EQ(face->getTargetInterface(), nullptr);
    face->release();
    // Queries for the value interfaces answer the value face.
    ASSERT_EQ(proxy->queryInterface(Veltraxon::kIValue2Iid.toTUID(), &answered), Veltraxon::kResultOk);
    EXPECT_EQ(answered, proxy->asInterface());
    // Gives back the reference taken by the second query; the releaseRef after it gives back the
    // one from new.
    proxy->release();
    proxy->releaseRef();
}

TEST(UValueProxy, IdentifiersAndRecords)
{
    // The bytes are written out and compared over the full length of 16, so a change of byte order
    // is noticed just like a change of the value.
    const std::array<uint8, 16> proxyInterface = {0x24, 0xD9, 0x43, 0xE2, 0x14, 0x50, 0x43, 0x02,
                                                  0x9D, 0x43, 0xC3, 0x13, 0x0C, 0x41, 0xCC, 0x2A};
    const std::array<uint8, 16> proxyClass = {0xE0, 0xD5, 0x7F, 0xEA, 0x26, 0xC3, 0x4C, 0x06,
                                              0xAA, 0xD6, 0x97, 0xC8, 0xD6, 0x1F, 0x8B, 0x57};
    EXPECT_EQ(std::memcmp(Veltraxon::kIValueProxyIid.toTUID(), proxyInterface.data(), 16), 0);
    EXPECT_EQ(std::memcmp(Veltraxon::kUValueProxyClassId.toTUID(), proxyClass.data(), 16), 0);
    EXPECT_EQ(std::memcmp(Veltraxon::IValueProxy::iid.toTUID(), proxyInterface.data(), 16), 0);

    FHostClasses::runRegistrars();
    Veltraxon::FUnknown* made = FHostClasses::getInstance(Veltraxon::kUValueProxyClassId.toTUID());
    ASSERT_NE(made, nullptr);
    CmObject* object = CmObject::castFromUnknown(made, "UValueProxy");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(static_cast<UValueProxy*>(object)->getTarget(), nullptr);
    // Still 1 after castFromUnknown, so the cast adds no reference and the single made->release()
    // settles the account.
    EXPECT_EQ(object->getRefCount(), 1);
    made->release();

    for (const char* name : {"UValueProxy", "UAliasValue"})
    {
        CmObject* created = FClassRegistry::instance()->createInstance(name);
        ASSERT_NE(created, nullptr) << name;
        // The class is checked by name before the static_cast below, which itself verifies
        // nothing.
        EXPECT_TRUE(created->isA("UValue"));
        EXPECT_TRUE(created->isA("UValueProxy"));
        EXPECT_EQ(static_cast<UValueProxy*>(created)->getTarget(), nullptr);
        created->releaseRef();
    }
    // The selector has no record in the registry, so it cannot be created by name as the other two
    // can.
    EXPECT_EQ(FClassRegistry::instance()->find("UValueSelector"), nullptr);
}

TEST(UAliasValue, KeepsItsOwnTagAndController)
{
    UIntValue value(0, 10);
    value.setTag(9);
    UAliasValue alias;
    // The alias gets a tag different from the target's 9 before it attaches, so that a tag taken
    // over from the target would show.
    alias.setTag(3);
    alias.setTarget(&value);
    EXPECT_EQ(alias.getTag(), 3);
    EXPECT_EQ(alias.getController(), nullptr);
    // Stays with the alias, where the same call on a plain UValueProxy would have changed the
    // target's tag as well.
    alias.setTag(4);
    EXPECT_EQ(value.getTag(), 9);
    RecordingController controller;
    // Despite its name the call changes only the target here: the value receives the controller
    // and tag 11, while the alias keeps its null controller and tag 4.
    alias.setControllerBoth(&controller, 11);
    EXPECT_EQ(value.getController(), &controller);
    EXPECT_EQ(value.getTag(), 11);
    EXPECT_EQ(alias.getController(), nullptr);
    EXPECT_EQ(alias.getTag(), 4);
    value.setController(nullptr, 0, false);

    // A copy attaches to the same target with tag -1.
    UAliasValue copy(alias);
    EXPECT_EQ(copy.getTarget(), &value);
    EXPECT_EQ(copy.getTag(), -1);
    copy.setTarget(nullptr);

    auto* dying = new UIntValue(0, 1);
    alias.setTarget(dying);
    dying->releaseRef();
    delete dying;
    EXPECT_EQ(alias.getTarget(), nullptr);
    // Losing the target leaves the alias's own tag alone, since it never came from the target.
    EXPECT_EQ(alias.getTag(), 4);
}

TEST(UValueSelector, TheSelectorValueChoosesTheTarget)
{
    UIntValue a(0, 9), b(0, 9), c(0, 9);
    a.setTag(1), b.setTag(2), c.setTag(3);
    UValueSelector selector;
    for (UValue* candidate : {&a, &b, &c})
        selector.addValue(candidate);
    // A null candidate is ignored. It takes no index, so the count stays at 3 and the selector's
    // maximum at 2, the index of the last candidate.
    selector.addValue(nullptr);
    EXPECT_EQ(selector.countValues(), 3);
    EXPECT_EQ(selector.getSelector()->getMax(), 2);
    EXPECT_EQ(selector.getTarget(), nullptr); // adding does not retarget
    // One reference of its own and one held by the list of candidates. Being a candidate is enough
    // to be referenced, even before any target is chosen.
    EXPECT_EQ(a.getRefCount(), 2);

    selector.getSelector()->setValue(2);
    // The selector value tells of its change through the deferred notices, so the target is
    // switched only once the idle pass has run.
    idlePass();
    EXPECT_EQ(selector.getTarget(), &c);
    EXPECT_EQ(selector.getTag(), 3);
    selector.setValue(5);
    EXPECT_EQ(c.getValue(), 5);
    // The maximum is raised first because 5 would not fit the range 0 to 2. Index 5 then has no
    // candidate behind it, and the selector detaches instead of keeping c.
    selector.getSelector()->setMax(9);
    selector.getSelector()->setValue(5);
    idlePass();
    EXPECT_EQ(selector.getTarget(), nullptr);

    {
        UValueSelector copy(selector);
        EXPECT_EQ(copy.getSelector(), selector.getSelector());
        // The copy shares the selector value but holds candidate references of its own: one for a
        // itself and one for each of the two lists.
        EXPECT_EQ(a.getRefCount(), 3);
        // Because the selector value is shared, choosing index 0 through the copy moves the
        // original to a as well.
        copy.getSelector()->setValue(0);
        idlePass();
        EXPECT_EQ(copy.getTarget(), &a);
        EXPECT_EQ(selector.getTarget(), &a);
    }
    EXPECT_EQ(a.getRefCount(), 3); // the selector's own target and candidate
}
