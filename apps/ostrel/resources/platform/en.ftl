platform-tray-unread = { -product-name }: { $count } unread
platform-tray-open = Open
platform-tray-compose = New email
platform-tray-quit = Quit
