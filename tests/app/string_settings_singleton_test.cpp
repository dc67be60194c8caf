/*
 * Checks that one shared settings object gives back what was stored, and that the skins folder put
 * there comes from the environment or a default. The fixture destroys the object around each test,
 * so stored values do not carry over.
 */
#include "app/string_settings_singleton.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace kesh {
namespace {

// Sets or clears an environment variable for the scope, restoring it after.
class scoped_variable {
public:
    scoped_variable(const char* name, const char* value) : name_(name) {
        // Copied before the change, because setenv or unsetenv may invalidate the pointer from
        // getenv. A variable that was unset leaves old_ without a value, which tells the
        // destructor to unset it again.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~scoped_variable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    // Not a copy: the string must outlive this object.
    const char* name_;
    std::optional<std::string> old_;
};

class string_settings_test : public ::testing::Test {
protected:
    void SetUp() override { string_settings_singleton::destroy(); }
    void TearDown() override { string_settings_singleton::destroy(); }
};

TEST_F(string_settings_test, one_object_whose_absent_keys_read_as_empty) {
    string_settings_singleton* settings = string_settings_singleton::instance();
    EXPECT_EQ(settings, string_settings_singleton::instance());
    EXPECT_FALSE(settings->contains(skins_folder_setting));
    EXPECT_EQ(settings->get(skins_folder_setting), "");
    EXPECT_EQ(get_skins_folder_setting(), "");
    settings->set(skins_folder_setting, "/a");
    settings->set(skins_folder_setting, "/b");  // overwrites
    EXPECT_EQ(get_skins_folder_setting(), "/b");
    EXPECT_EQ(settings->get(3), "");
}

TEST_F(string_settings_test, the_skins_folder_comes_from_the_environment_or_defaults_to_skin) {
    struct case_t {
        const char* value;
        const char* stored;
    };
    // Null unsets the variable, "" sets it empty; both must give "./skin". The settings object
    // lives on between cases, so the third store must replace that default.
    for (const case_t& c : {case_t{nullptr, "./skin"}, case_t{"", "./skin"}, case_t{"/opt/zamo/skins", "/opt/zamo/skins"}}) {
        scoped_variable variable(skins_folder_variable, c.value);
        EXPECT_EQ(store_skins_folder_setting(), c.stored);
        EXPECT_EQ(string_settings_singleton::instance()->get(2), c.stored);
    }
}

}  // namespace
}  // namespace kesh
