// Forcing the interactive user's logoff.
#pragma once

// Logs the interactive user off, closing applications without asking. True when the platform
// accepted the request.
bool CloseWindowsSession();
