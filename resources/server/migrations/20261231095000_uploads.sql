-- Uploads: the Level-2 password check that opens a short upload grant, and the life of one upload from
-- preparing to confirming or discarding it. Only the functions call these, with the secret key.

-- A grant opened by a right Level-2 password; the page holds the token, the server only its digest.
create table private.upload_grants (
  token_sha256 text primary key check (token_sha256 ~ '^[0-9a-f]{64}$'),
  user_id uuid not null references public.profiles (id) on delete cascade,
  expires_at timestamptz not null
);
revoke all on private.upload_grants from public;

-- Five wrong Level-2 passwords in a row lock uploads until an administrator sets a new one.
create function public.svc_verify_level2(p_user_id uuid, p_password text, p_token_sha256 text)
returns jsonb language plpgsql security definer set search_path = '' as $$
declare
  v_row private.level2_passwords;
  v_expires timestamptz := now() + interval '10 minutes';
begin
  select * into v_row from private.level2_passwords l where l.user_id = p_user_id for update;
  if not found then
    return jsonb_build_object('code', 'FORBIDDEN');
  end if;
  if v_row.failed_attempts >= 5 then
    return jsonb_build_object('code', 'LEVEL2_LOCKED');
  end if;
  if v_row.password_hash <> extensions.crypt(p_password, v_row.password_hash) then
    update private.level2_passwords set failed_attempts = failed_attempts + 1, updated_at = now()
      where user_id = p_user_id;
    if v_row.failed_attempts + 1 >= 5 then
      return jsonb_build_object('code', 'LEVEL2_LOCKED');
    end if;
    return jsonb_build_object('code', 'LEVEL2_INVALID', 'attemptsLeft', 5 - (v_row.failed_attempts + 1));
  end if;
  update private.level2_passwords set failed_attempts = 0, updated_at = now() where user_id = p_user_id;
  delete from private.upload_grants where expires_at < now();
  insert into private.upload_grants (token_sha256, user_id, expires_at) values (p_token_sha256, p_user_id, v_expires);
  return jsonb_build_object('expiresAt', to_char(v_expires at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'));
end $$;

-- The user of a grant that has not expired, or null.
create function public.svc_upload_grant(p_token_sha256 text) returns uuid language sql stable security definer
set search_path = '' as $$
  select g.user_id from private.upload_grants g where g.token_sha256 = p_token_sha256 and g.expires_at > now()
$$;

-- Records a new upload at <user id>/<upload id>/<file name> after the company's type and size rules.
create function public.svc_prepare_upload(
  p_user_id uuid, p_type text, p_file_name text, p_object_name text, p_mime_type text, p_size_bytes bigint, p_sha256 text
) returns jsonb language plpgsql security definer set search_path = '' as $$
declare
  v_settings public.tenant_settings;
  v_id uuid := gen_random_uuid();
  v_path text := p_user_id::text || '/' || v_id::text || '/' || p_object_name;
begin
  select * into v_settings from public.tenant_settings;
  if not (p_type = any (v_settings.allowed_types)) then
    return jsonb_build_object('code', 'UPLOAD_TYPE');
  end if;
  if p_size_bytes > v_settings.upload_max_mb::bigint * 1048576 then
    return jsonb_build_object('code', 'BAD_REQUEST');
  end if;
  insert into public.upload_log (id, user_id, file_name, mime_type, size_bytes, sha256, storage_path)
    values (v_id, p_user_id, p_file_name, p_mime_type, p_size_bytes, p_sha256, v_path);
  return jsonb_build_object('uploadId', v_id, 'path', v_path);
end $$;

-- One upload of this user, as the functions need it.
create function public.svc_upload(p_user_id uuid, p_upload_id uuid) returns jsonb language sql stable
security definer set search_path = '' as $$
  select jsonb_build_object('status', u.status, 'path', u.storage_path, 'sizeBytes', u.size_bytes, 'sha256', u.sha256)
    from public.upload_log u where u.id = p_upload_id and u.user_id = p_user_id
$$;

-- The outcome of the fingerprint check of a stored upload that is still open.
create function public.svc_upload_checked(p_upload_id uuid, p_matched boolean) returns void language sql
security definer set search_path = '' as $$
  update public.upload_log set status = case when p_matched then 'uploaded' else 'damaged' end
    where id = p_upload_id and status = 'prepared'
$$;

-- Confirms a checked upload with the user's reason and tells the administrators, as their rule asks.
create function public.svc_confirm_upload(p_upload_id uuid, p_reason text, p_description text)
returns jsonb language plpgsql security definer set search_path = '' as $$
declare
  v_row public.upload_log;
  v_username text;
begin
  -- A confirmation repeated after a lost answer gives the same record and tells nobody twice.
  select * into v_row from public.upload_log u where u.id = p_upload_id and u.status = 'confirmed';
  if found then
    return to_jsonb(v_row);
  end if;
  update public.upload_log set status = 'confirmed', confirmed_at = now(), reason = p_reason, description = p_description
    where id = p_upload_id and status = 'uploaded'
    returning * into v_row;
  if not found then
    return null;
  end if;
  select p.username into v_username from public.profiles p where p.id = v_row.user_id;
  if exists (select 1 from public.notification_rules r where r.type = 'upload' and r.enabled) then
    insert into public.notifications (type, title, body, ref_table, ref_id)
      values ('upload', left('Upload: ' || v_row.file_name, 200),
              left(coalesce(v_username, 'A user') || ' uploaded ' || v_row.file_name || ' (' || v_row.size_bytes
                   || ' bytes). Reason: ' || coalesce(nullif(p_reason, ''), '—'), 2000),
              'upload_log', v_row.id::text);
  end if;
  return to_jsonb(v_row);
end $$;

-- Discards an upload that was not confirmed; the answer is its storage path, or null when nothing changed.
create function public.svc_discard_upload(p_upload_id uuid) returns text language sql security definer
set search_path = '' as $$
  update public.upload_log set status = 'discarded' where id = p_upload_id and status in ('prepared', 'uploaded', 'damaged')
    returning storage_path
$$;

revoke all on function public.svc_verify_level2(uuid, text, text), public.svc_upload_grant(text),
  public.svc_prepare_upload(uuid, text, text, text, text, bigint, text), public.svc_upload(uuid, uuid),
  public.svc_upload_checked(uuid, boolean), public.svc_confirm_upload(uuid, text, text),
  public.svc_discard_upload(uuid) from public, anon, authenticated;
grant execute on function public.svc_verify_level2(uuid, text, text), public.svc_upload_grant(text),
  public.svc_prepare_upload(uuid, text, text, text, text, bigint, text), public.svc_upload(uuid, uuid),
  public.svc_upload_checked(uuid, boolean), public.svc_confirm_upload(uuid, text, text),
  public.svc_discard_upload(uuid) to service_role;
