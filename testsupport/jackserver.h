#pragma once
// A JACK server of the test's own: `jackd` with the dummy driver (no sound
// hardware, no real-time rights, no session bus) under a server name of the
// tests, one at a time on the machine, so that parallel test programs and the
// user's own server never meet. Clients
// reach it by that name, for example through JACK_DEFAULT_SERVER. A program
// without jackd fails, it never skips.

#include <string>
#include <vector>

namespace QuivraTesting
{

class JackServer
{
public:
    // Whoever holds it owns the test servers' name.
    static constexpr const char* kLockPath = "/tmp/quivra-jackd.lock";

    JackServer() = default;
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;
    // Stops the server and gives up the name.
    ~JackServer();

    // Starts the server at this rate and period; the answer is empty once a
    // client has connected to it, else why it failed (within 20 seconds).
    std::string start(int sampleRate = 48000, int periodFrames = 256);
    // Ends the server as its user would (SIGTERM); SIGKILL after 5 seconds.
    // The name stays this object's until it is destroyed: no other test
    // server starts under it meanwhile, so a stopped server is not listed.
    void stop();
    bool isRunning() const { return pid > 0; }
    const std::string& getName() const { return name; }

    // Connects or disconnects two ports ("client:port") through the JACK API;
    // empty on success, else why not.
    std::string connect(const std::string& source, const std::string& destination);
    std::string disconnect(const std::string& source, const std::string& destination);
    // The names of the ports matching a regular expression; empty when none
    // or when no client reaches the server.
    std::vector<std::string> ports(const std::string& pattern);

private:
    int pid = -1;
    // Held from the first start until destruction: two dummy servers on one
    // machine at once (test shards side by side) make libjack's clients lose
    // their server, and all of them go by one name.
    int lockFd = -1;
    std::string name;
    std::string folder; // the server's temporary folder and its log
};

} // namespace QuivraTesting
