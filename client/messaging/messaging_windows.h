#pragma once
// The message and notice windows as the main window and the lists open
// them: 短信参数设置, 发送短信, 短信查询, 内部公告, 公告提醒, and the message
// commands of the reminder lists and of the receipt list.

void RegisterMessagingWindows();
