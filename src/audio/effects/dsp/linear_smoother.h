// LinearSmoother: a gain or mix value that glides to a new setting over a
// short ramp instead of jumping, so moving a control does not click. The
// first setting before any processing is taken at once.
//
// Threads: the owning effect's thread: set_target() in the effect's
// constructor and, like next(), on the render thread.
#pragma once

namespace tarvio::dsp {

class LinearSmoother {
  public:
    explicit LinearSmoother(int ramp_samples = 1) : ramp_(ramp_samples < 1 ? 1 : ramp_samples) {}

    void set_target(float target) {
        target_ = target;
        if (!started_) {
            current_ = target;
            remaining_ = 0;
            return;
        }
        remaining_ = ramp_;
        step_ = (target_ - current_) / static_cast<float>(ramp_);
    }

    /// The value for the next sample.
    float next() {
        started_ = true;
        if (remaining_ > 0) {
            current_ += step_;
            if (--remaining_ == 0)
                current_ = target_;
        }
        return current_;
    }

    bool ramping() const { return remaining_ > 0; }
    float target() const { return target_; }

  private:
    int ramp_;
    int remaining_ = 0;
    float current_ = 0.0f;
    float target_ = 0.0f;
    float step_ = 0.0f;
    bool started_ = false;
};

}  // namespace tarvio::dsp
