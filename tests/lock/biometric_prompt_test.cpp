/*
 * Tests biometric_prompt, which asks the platform's biometric service for a verdict and waits for
 * the callback. It takes either the app or a FakeBiometrics directly with a timeout. Only Success
 * returns true, a missed deadline or a callback released unanswered throws CommandError, and a
 * reply after the deadline is ignored. biometric_available and biometric_label read the platform's
 * availability.
 */
#include "lock/biometric_prompt.h"

#include <gtest/gtest.h>
#include <thread>

#include "support/app_fixture.h"

using namespace orlenta;
using platform::BiometricOutcome;
using namespace std::chrono_literals;

TEST(BiometricPrompt, OnlySuccessPasses) {
  test::AppFixture f;
  for (auto [outcome, passed] : {std::pair{BiometricOutcome::Success, true},
                                 std::pair{BiometricOutcome::Failed, false},
                                 std::pair{BiometricOutcome::Canceled, false},
                                 std::pair{BiometricOutcome::Unavailable, false}}) {
    // Every outcome carries an error text, so the result is shown to depend on the outcome alone.
    f.fake.biometrics.answer = {{outcome, "some error"}};
    EXPECT_EQ(biometric_prompt(f.app, "Unlock Orlenta Archive"), passed);
  }
  EXPECT_EQ(f.fake.biometrics.reasons.back(), "Unlock Orlenta Archive");
}

TEST(BiometricPrompt, AnswerFromAnotherThreadIsAwaited) {
  std::thread replier;
  // Replies from another thread after 20 ms, so the prompt has to block until the callback runs
  // rather than read a result set during evaluate.
  struct Later : test::FakeBiometrics {
    std::thread* worker;
    void evaluate(const std::string& reason,
                  std::function<void(BiometricOutcome, std::string)> done) override {
      *worker = std::thread([done] {
        std::this_thread::sleep_for(20ms);
        done(BiometricOutcome::Success, "");
      });
    }
  } later;
  later.worker = &replier;
  EXPECT_TRUE(biometric_prompt(later, "r", 10s));
  // The test owns the reply thread and must join it before the std::thread is destroyed.
  replier.join();
}

TEST(BiometricPrompt, NoVerdictInTimeIsAnErrorAndALateVerdictIsDropped) {
  test::FakeBiometrics biometrics;  // keeps the reply and never answers by itself
  try {
    biometric_prompt(biometrics, "r", 30ms);
    FAIL() << "expected a timeout";
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(), "biometric prompt timed out");
  }
  // The fake keeps the callback in pending, which lets the test fire it after the timeout.
  ASSERT_TRUE(biometrics.pending);
  biometrics.pending(BiometricOutcome::Success, "");  // too late: no effect, no crash
}

TEST(BiometricPrompt, AReplyDroppedUnansweredEndsTheWaitAtOnce) {
  struct Dropper : test::FakeBiometrics {
    // Lets the callback be destroyed without ever calling it.
    void evaluate(const std::string&, std::function<void(BiometricOutcome, std::string)>) override {}
  } dropper;
  // Without the drop noticed this would wait a day (and the test runner's limit fails it).
  EXPECT_THROW(biometric_prompt(dropper, "r", 24h), CommandError);
}

TEST(BiometricPrompt, LabelComesFromThePlatform) {
  test::AppFixture f;
  EXPECT_FALSE(biometric_available(f.app));
  // The label is "biometrics" while the platform reports no device and "fingerprint" once it does.
  EXPECT_EQ(biometric_label(f.app), "biometrics");
  f.fake.biometrics.is_available = true;
  EXPECT_EQ(biometric_label(f.app), "fingerprint");
}
