// Decoders that print their own lines on standard error (libmpg123: "Warning:
// Xing stream size off...") would break the console's one-line-per-notice
// form, and what they say comes back through the mode's own notices (a
// decoding error, an input that ends early): their lines are silenced while a
// decoder runs.
#pragma once

namespace vorn::resample {

class QuietDecoders {
public:
    QuietDecoders();
    QuietDecoders(const QuietDecoders&) = delete;
    QuietDecoders& operator=(const QuietDecoders&) = delete;
    ~QuietDecoders();

    // Calls `decode` with standard error silenced, and returns its result.
    template <typename Decode>
    auto operator()(Decode&& decode) {
        Silence();
        struct Restorer {
            QuietDecoders& self;
            ~Restorer() { self.Restore(); }
        } restorer{*this};
        return decode();
    }

private:
    void Silence();
    void Restore();
    int saved_ = -1;
    int sink_ = -1;
};

}  // namespace vorn::resample
