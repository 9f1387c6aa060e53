#pragma once

// The local mail model: the records the engine, the mail cache and the user
// interface share, and their JSON forms.
//
// `ostrel_jmap::model::{Folder, Message, MessageBody, Attachment, Draft, AttachmentSource,
// DraftAttachment, InlineImage, Identity, Address, SendState, ReceiptMode, ReceiptText}` are the
// core's records (aliases); `Problem` = `MailSourceError`, `RecipientProblem` =
// `SendProblem`, `SignatureStatus` = `Signature`. FolderRights, FolderEntry, FolderOp and
// MessageOp are the model's own. The outbox entry and the sync progress record are
// `ostrel_jmap::sync::OutboxEntry` and `ostrel_jmap::sync::SyncProgress`
// (ostrel_jmap/sync/outbox.hpp, ostrel_jmap/sync/progress.hpp).
//
// Codec entry points (model/json.hpp): to_json_map(x), from_json_map<T>(json),
// to_json_text(x), from_json_text<T>(text), parse_json_text, shared_string_to_json_text.

#include <ostrel_jmap/model/base64.hpp>
#include <ostrel_jmap/model/json.hpp>
#include <ostrel_jmap/model/operations.hpp>
#include <ostrel_jmap/model/records.hpp>
#include <ostrel_jmap/model/time.hpp>
#include <ostrel_jmap/model/values.hpp>
