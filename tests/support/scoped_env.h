// Sets (or unsets) an environment variable for a scope and restores it
// afterwards. tzset() runs on both ends, so TZ can be switched this way.
#ifndef TARVIC_SCOPED_ENV_H
#define TARVIC_SCOPED_ENV_H

#include <cstdlib>
#include <ctime>
#include <string>

class ScopedEnv
{
public:
    // value null: the variable is unset for the scope.
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        const char* old = std::getenv(name);
        m_hadOld = old != nullptr;
        if (m_hadOld)
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
        tzset();
    }
    ~ScopedEnv()
    {
        if (m_hadOld)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
        tzset();
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    bool m_hadOld = false;
    std::string m_old;
};

#endif
