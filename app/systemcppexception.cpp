#include "app/systemcppexception.h"

#include "utils/throw.h"
#include "vcl/sysutils.h"

std::optional<vcl::String> UnhandledExceptionReport(std::exception_ptr e)
{
    if (!e)
        return std::nullopt;
    try {
        std::rethrow_exception(e);
    } catch (const vcl::Exception&) {
        return std::nullopt;
    } catch (const std::exception& x) {
        const orv::throw_location* site = orv::throw_site(x);
        const std::string file = site && site->file() ? site->file() : "";
        const int line = site ? site->line() : 0;
        return vcl::String::fromUtf8("Unhandled exception occured!\nPlease write down the following lines carefully "
                                     "and notify author!\n\n") +
               vcl::String::fromUtf8(x.what()) + u'\n' + vcl::String::fromStdString(file) + u':' +
               vcl::String::number(line);
    } catch (...) {
        return std::nullopt;
    }
}
