// As root, the real agent under this test as its service manager: the customer "1000000025" is
// logged on (a shell "explorer.exe" of that user), starts Word, Messenger and a program the agent
// does not manage; Messenger is ended at once, Word once its credit is used up, each with its notice.
#include "ChildProcess.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

bool RunCommand(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The service manager's end of the notify protocol.
class NotifySocket
{
public:
    explicit NotifySocket(const std::string& path) : mPath(path)
    {
        mFd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        mBound = bind(mFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~NotifySocket()
    {
        close(mFd);
        unlink(mPath.c_str());
    }
    bool bound() const { return mBound; }
    std::string Receive(int timeoutMs)
    {
        pollfd p{mFd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) != 1)
            return "";
        char buffer[512];
        const ssize_t n = recv(mFd, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
    }

private:
    std::string mPath;
    int mFd;
    bool mBound = false;
};

// The customer's account on this machine, made for the test unless it is there already.
class Customer
{
public:
    explicit Customer(const char* name) : mName(name)
    {
        if (!getpwnam(name))
            mCreated = RunCommand(std::string("useradd --no-create-home --shell /usr/sbin/nologin ") + name);
        if (const passwd* pw = getpwnam(name))
        {
            mUid = pw->pw_uid;
            mGid = pw->pw_gid;
            mExists = true;
        }
    }
    ~Customer()
    {
        if (mCreated)
            RunCommand("userdel " + mName);
    }
    bool exists() const { return mExists; }
    uid_t uid() const { return mUid; }
    gid_t gid() const { return mGid; }

private:
    std::string mName;
    bool mCreated = false;
    bool mExists = false;
    uid_t mUid = 0;
    gid_t mGid = 0;
};

// A long-running program (a copy of sleep) under the executable name the agent will see, run as
// the customer. Reaped as soon as it ends, so that it leaves the process table at once.
class Program
{
public:
    Program(const std::string& dir, const char* exe, const Customer& customer)
    {
        const std::string path = dir + "/" + exe;
        RunCommand("cp /bin/sleep " + path);
        mStarted = Clock::now();
        mPid = fork();
        if (mPid == 0)
        {
            if (setgid(customer.gid()) != 0 || setuid(customer.uid()) != 0)
                _exit(126);
            execl(path.c_str(), exe, "600", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Program()
    {
        if (Running())
        {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
    }
    bool Running()
    {
        if (mEnded)
            return false;
        int status = 0;
        if (waitpid(mPid, &status, WNOHANG) == mPid)
        {
            mEnded = true;
            mLived = Clock::now() - mStarted;
            mKilled = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        }
        return !mEnded;
    }
    // Seconds from its start to its end.
    double lived() const { return std::chrono::duration<double>(mLived).count(); }
    bool killed() const { return mKilled; }

private:
    pid_t mPid = -1;
    Clock::time_point mStarted;
    Clock::duration mLived{};
    bool mEnded = false;
    bool mKilled = false;
};

const char kWordLine[] = "Information compte: Votre cr\xC3\xA9" "dit pour l'application Microsoft Word est \xC3\xA9puis\xC3\xA9!\n";
const char kMessengerLine[] = "Information compte: Vous ne pouvez pas utiliser l'application msmsgs.exe, car vous "
                              "n'\xC3\xAAtes pas abonn\xC3\xA9 \xC3\xA0 celui-ci.\\n\n";

std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

TEST(MeteringRoad, WordEndsWhenItsCreditIsUsedUpMessengerAtOnceAndOtherProgramsRunOn)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to create the customer's account and run programs as that user";
    if (!RunCommand("command -v useradd"))
        GTEST_SKIP() << "useradd is not installed";

    Customer customer("1000000025");
    ASSERT_TRUE(customer.exists()) << "useradd failed";
    const std::string dir = MakeTempDir();
    chmod(dir.c_str(), 0755);

    Program shell(dir, "explorer.exe", customer);
    NotifySocket manager(dir + "/notify");
    ASSERT_TRUE(manager.bound());
    ChildProcess agent({{}, {{"NOTIFY_SOCKET", dir + "/notify"}, {"VORLEND_SYSTEMD_UNIT_DIR", dir}}, dir});
    ASSERT_EQ(manager.Receive(30000), "READY=1");
    // The watch looks once a second; give it time to find the shell and admit the customer.
    std::this_thread::sleep_for(std::chrono::seconds(3));

    Program other(dir, "notepad.exe", customer);
    Program messenger(dir, "msmsgs.exe", customer);
    Program word(dir, "winword.exe", customer);

    const Clock::time_point until = Clock::now() + std::chrono::seconds(60);
    while (word.Running() && Clock::now() < until)
    {
        messenger.Running();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(messenger.Running());
    EXPECT_TRUE(messenger.killed());
    EXPECT_LT(messenger.lived(), 1.0);
    ASSERT_FALSE(word.Running()) << "Word still runs a minute after it started";
    EXPECT_TRUE(word.killed());
    EXPECT_GE(word.lived(), 44.0);
    EXPECT_LE(word.lived(), 50.0);
    // A few more refreshes: nothing else is touched.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(other.Running());
    EXPECT_TRUE(shell.Running());

    ASSERT_EQ(kill(agent.pid(), SIGTERM), 0);
    EXPECT_EQ(manager.Receive(30000), "STOPPING=1");
    ASSERT_TRUE(agent.Wait(30000));
    EXPECT_EQ(agent.status(), 0);
    EXPECT_EQ(Count(agent.out(), kMessengerLine), 1u) << agent.out();
    EXPECT_EQ(Count(agent.out(), kWordLine), 1u) << agent.out();
    EXPECT_EQ(agent.err(), "");
    RemoveTree(dir);
}

} // namespace
