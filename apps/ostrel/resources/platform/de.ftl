platform-tray-unread = { -product-name }: { $count } ungelesen
platform-tray-open = Öffnen
platform-tray-compose = Neue E-Mail
platform-tray-quit = Beenden
