// The handler object: two parts, one identity, one reference count.
#include <gtest/gtest.h>

#include "tests/module/started_module.h"

namespace zelto::testing {
namespace {

using namespace zelog;
// Not the platform's, which Windows declares under the same names.
using zelog::IClassFactory;
using zelog::IID_IClassFactory;
using zelog::IID_IUnknown;
using zelog::IUnknown;

class LogHandlerTest : public StartedModuleTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartedModuleTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(MakeObject());
  }

  // A new object held through both parts: a count of 2.
  void MakeObject() {
    void* web = nullptr;
    ASSERT_EQ(Create(IID_IWebHandler, &web), LOG_S_OK);
    web_ = static_cast<IUnknown*>(web);
    void* sink = nullptr;
    ASSERT_EQ(web_->Vtbl->QueryInterface(web_, &IID_ILogSink, &sink), LOG_S_OK);
    sink_ = static_cast<IUnknown*>(sink);
  }

  IUnknown* web_ = nullptr;   // the IWebHandler part
  IUnknown* sink_ = nullptr;  // the ILogSink part of the same object
};

TEST_F(LogHandlerTest, QueryInterfaceKeepsOneIdentityAcrossBothParts) {
  ASSERT_NE(web_, sink_);
  enum Answer { WebPart, SinkPart, None };
  struct Case {
    const char* Name;
    bool OnSinkPart;
    GUID InterfaceId;
    Answer Expected;
  };
  const Case cases[] = {
      {"web: unknown", false, IID_IUnknown, WebPart},
      {"web: web handler", false, IID_IWebHandler, WebPart},
      {"web: log sink", false, IID_ILogSink, SinkPart},
      {"web: class factory", false, IID_IClassFactory, None},
      {"sink: unknown", true, IID_IUnknown, WebPart},
      {"sink: web handler", true, IID_IWebHandler, WebPart},
      {"sink: log sink", true, IID_ILogSink, SinkPart},
      {"sink: host services", true, IID_IHostServices, None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    IUnknown* part = c.OnSinkPart ? sink_ : web_;
    void* out = &out;
    const StatusCode status = part->Vtbl->QueryInterface(part, &c.InterfaceId, &out);
    if (c.Expected == None) {
      EXPECT_EQ(status, LOG_E_NO_INTERFACE);
      EXPECT_EQ(out, nullptr);
      EXPECT_EQ(part->Vtbl->AddRef(part), 3u) << "no reference was taken";
      part->Vtbl->Release(part);
      continue;
    }
    ASSERT_EQ(status, LOG_S_OK);
    EXPECT_EQ(out, c.Expected == WebPart ? web_ : sink_);
    // The reference was taken on the one count, through whichever part answered.
    EXPECT_EQ(part->Vtbl->AddRef(part), 4u);
    part->Vtbl->Release(part);
    auto* answered = static_cast<IUnknown*>(out);
    EXPECT_EQ(answered->Vtbl->Release(answered), 2u);
  }
}

TEST_F(LogHandlerTest, QueryInterfaceRefusesNullArgumentsWithoutTouchingTheOutPointer) {
  for (IUnknown* part : {web_, sink_}) {
    void* out = &out;
    EXPECT_EQ(part->Vtbl->QueryInterface(part, nullptr, &out), LOG_E_INVALID_PARAMETER);
    EXPECT_EQ(out, &out);
    EXPECT_EQ(part->Vtbl->QueryInterface(part, &IID_IUnknown, nullptr), LOG_E_INVALID_PARAMETER);
  }
  EXPECT_EQ(web_->Vtbl->AddRef(web_), 3u);
  web_->Vtbl->Release(web_);
}

// The host promises that AtomicIncrement raises the count, not what it returns: AddRef answers
// the count itself, through either part and for the reference QueryInterface takes.
TEST_F(LogHandlerTest, AddRefAnswersTheCountWhateverTheHostsIncrementReturns) {
  host_.AnswerIncrementsWith(0x0BADF00Du);
  EXPECT_EQ(web_->Vtbl->AddRef(web_), 3u);
  EXPECT_EQ(sink_->Vtbl->AddRef(sink_), 4u);
  void* out = nullptr;
  ASSERT_EQ(web_->Vtbl->QueryInterface(web_, &IID_IUnknown, &out), LOG_S_OK);
  EXPECT_EQ(sink_->Vtbl->AddRef(sink_), 6u);
  for (std::uint32_t count = 5; count >= 2; --count) EXPECT_EQ(web_->Vtbl->Release(web_), count);
}

TEST_F(LogHandlerTest, TheLastReleaseThroughEitherPartFreesTheObject) {
  struct Order {
    const char* Name;
    bool WebFirst;
  };
  for (const Order order : {Order{"web part last", false}, Order{"sink part last", true}}) {
    SCOPED_TRACE(order.Name);
    // The fixture's object serves the first order; the second needs a fresh one.
    if (order.WebFirst) {
      ASSERT_NO_FATAL_FAILURE(MakeObject());
    }
    const std::size_t withObject = host_.LiveBlocks();
    IUnknown* first = order.WebFirst ? web_ : sink_;
    IUnknown* last = order.WebFirst ? sink_ : web_;
    EXPECT_EQ(first->Vtbl->AddRef(first), 3u);
    EXPECT_EQ(last->Vtbl->Release(last), 2u);
    EXPECT_EQ(first->Vtbl->Release(first), 1u);
    EXPECT_EQ(host_.LiveBlocks(), withObject);
    EXPECT_EQ(last->Vtbl->Release(last), 0u);
    EXPECT_EQ(host_.LiveBlocks(), withObject - 1);
  }
}

}  // namespace
}  // namespace zelto::testing
