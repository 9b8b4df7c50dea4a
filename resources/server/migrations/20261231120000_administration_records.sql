-- Administration of the company's records and appearance: security settings and administrators' PCs,
-- retention, legal holds and record deletion, notification rules and notices, branding and the approved
-- version. Like the first administration migration, every procedure checks the caller and writes admin_audit in
-- the same transaction.

create function public.admin_set_security(
  p_lockout_threshold integer, p_idle_timeout_min integer, p_session_max_hours integer, p_allow_copy boolean,
  p_upload_max_mb integer, p_allowed_types text[], p_admin_approved_pcs_only boolean, p_reason text
) returns void language plpgsql security definer set search_path = '' as $$
declare
  v_reason text := private.reason(p_reason, 3, true);
begin
  perform private.require_admin();
  if p_idle_timeout_min is null or p_session_max_hours is null or p_idle_timeout_min > p_session_max_hours * 60 then
    raise exception 'the idle time-out is at most the session maximum' using errcode = '22023';
  end if;
  if p_allowed_types is null or cardinality(p_allowed_types) not between 1 and 8
     or cardinality(p_allowed_types) <> (select count(distinct t) from unnest(p_allowed_types) t) then
    raise exception '1 to 8 distinct upload types' using errcode = '22023';
  end if;
  -- The table's checks hold the ranges of the other values.
  update public.tenant_settings set lockout_threshold = p_lockout_threshold, idle_timeout_min = p_idle_timeout_min,
    session_max_hours = p_session_max_hours, allow_copy = coalesce(p_allow_copy, false),
    upload_max_mb = p_upload_max_mb, allowed_types = p_allowed_types,
    admin_approved_pcs_only = coalesce(p_admin_approved_pcs_only, false), updated_at = now();
  perform private.audit('settings.security', 'tenant_settings', null, v_reason, jsonb_build_object(
    'lockoutThreshold', p_lockout_threshold, 'idleTimeoutMin', p_idle_timeout_min,
    'sessionMaxHours', p_session_max_hours, 'allowCopy', p_allow_copy, 'uploadMaxMb', p_upload_max_mb,
    'allowedTypes', p_allowed_types, 'adminApprovedPcsOnly', p_admin_approved_pcs_only));
end $$;

create function public.admin_set_admin_pc(p_device_id text, p_allowed boolean, p_reason text) returns void
language plpgsql security definer set search_path = '' as $$
declare
  v_reason text := private.reason(p_reason, 3, true);
begin
  perform private.require_admin();
  if p_allowed is null then
    raise exception 'allowed is true or false' using errcode = '22023';
  end if;
  update public.devices set admin_allowed = p_allowed where device_id = p_device_id;
  if not found then
    raise exception 'no such PC' using errcode = 'P0002';
  end if;
  perform private.audit(case when p_allowed then 'device.admin_allow' else 'device.admin_remove' end,
    'devices', p_device_id, v_reason);
end $$;

create function public.admin_set_retention(p_log_days integer, p_answer_days integer, p_reason text) returns void
language plpgsql security definer set search_path = '' as $$
declare
  v_reason text := private.reason(p_reason);
begin
  perform private.require_admin();
  update public.tenant_settings set log_retention_days = p_log_days, answer_retention_days = p_answer_days,
    updated_at = now();
  perform private.audit('settings.retention', 'tenant_settings', null, v_reason,
    jsonb_build_object('logRetentionDays', p_log_days, 'answerRetentionDays', p_answer_days));
end $$;

-- A record filter as holds and deletions take it: only the keys of its kind, times with an offset, before later
-- than after. Answers the filter unchanged.
create function private.check_filter(p_filter jsonb, p_keys text[]) returns jsonb language plpgsql stable
set search_path = '' as $$
declare
  v_key text;
begin
  if p_filter is null or jsonb_typeof(p_filter) <> 'object' then
    raise exception 'the filter is an object' using errcode = '22023';
  end if;
  for v_key in select jsonb_object_keys(p_filter) loop
    if not v_key = any (p_keys) then
      raise exception 'filter key not for this table' using errcode = '22023';
    end if;
  end loop;
  if p_filter ? 'userId' and not (p_filter->>'userId' ~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$') then
    raise exception 'userId is a user id' using errcode = '22023';
  end if;
  if p_filter ? 'domainId' and not (p_filter->>'domainId' ~ '^[A-Z]{2,3}$') then
    raise exception 'domainId is a domain code' using errcode = '22023';
  end if;
  foreach v_key in array array['after', 'before'] loop
    if p_filter ? v_key and not (p_filter->>v_key ~ '^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d+)?)?(Z|[+-]\d{2}:\d{2})$') then
      raise exception '% is a date-time with an offset', v_key using errcode = '22023';
    end if;
  end loop;
  if p_filter ? 'after' and p_filter ? 'before' and (p_filter->>'before')::timestamptz <= (p_filter->>'after')::timestamptz then
    raise exception 'before must be later than after' using errcode = '22023';
  end if;
  if p_filter ? 'ids' and (jsonb_typeof(p_filter->'ids') <> 'array' or jsonb_array_length(p_filter->'ids') not between 1 and 1000
     or exists (select 1 from jsonb_array_elements(p_filter->'ids') e where jsonb_typeof(e) not in ('string', 'number'))) then
    raise exception 'ids is a list of 1 to 1,000 ids' using errcode = '22023';
  end if;
  return p_filter;
end $$;

create function public.admin_add_legal_hold(p_filter jsonb, p_reason text) returns jsonb language plpgsql
security definer set search_path = '' as $$
declare
  c_tables constant text[] := array['login_events', 'prompt_log', 'prompt_result', 'upload_log', 'export_log',
    'answer_store', 'usage_daily', 'notifications'];
  v_reason text := private.reason(p_reason);
  v_filter jsonb := private.check_filter(p_filter, array['tables', 'userId', 'domainId', 'after', 'before']);
  v_id uuid;
begin
  perform private.require_admin();
  if jsonb_typeof(v_filter->'tables') is distinct from 'array' or jsonb_array_length(v_filter->'tables') not between 1 and 8
     or exists (select 1 from jsonb_array_elements(v_filter->'tables') t where jsonb_typeof(t) <> 'string' or not (t #>> '{}') = any (c_tables))
     or jsonb_array_length(v_filter->'tables') <> (select count(distinct t) from jsonb_array_elements(v_filter->'tables') t) then
    raise exception 'tables: 1 to 8 distinct hold tables' using errcode = '22023';
  end if;
  insert into public.legal_holds (filter, reason, created_by) values (v_filter, v_reason, auth.uid()) returning id into v_id;
  perform private.audit('hold.add', 'legal_holds', v_id::text, v_reason, jsonb_build_object('filter', v_filter));
  return jsonb_build_object('holdId', v_id);
end $$;

create function public.admin_release_legal_hold(p_hold_id uuid, p_reason text) returns void language plpgsql
security definer set search_path = '' as $$
declare
  v_reason text := private.reason(p_reason);
begin
  perform private.require_admin();
  update public.legal_holds set released_at = now(), release_reason = v_reason
    where id = p_hold_id and released_at is null;
  if not found then
    raise exception 'no such active hold' using errcode = 'P0002';
  end if;
  perform private.audit('hold.release', 'legal_holds', p_hold_id::text, v_reason);
end $$;

-- The columns a filter reads in each deletion table: its time, its user and its domain (through the user's
-- profile where the table keeps none). Notifications belong to nobody.
create function private.record_columns(p_table text) returns text[] language sql immutable set search_path = '' as $$
  select case p_table
    when 'login_events' then array['t.created_at', 't.user_id', '(select p.domain_id from public.profiles p where p.id = t.user_id)']
    when 'upload_log' then array['t.created_at', 't.user_id', '(select p.domain_id from public.profiles p where p.id = t.user_id)']
    when 'export_log' then array['t.created_at', 't.user_id', '(select p.domain_id from public.profiles p where p.id = t.user_id)']
    when 'prompt_log' then array['t.created_at', 't.user_id', 't.domain_id']
    when 'answer_store' then array['t.created_at', 't.user_id', 't.domain_id']
    when 'usage_daily' then array['t.day::timestamptz', 't.user_id', 'nullif(t.domain_id, '''')']
    when 'notifications' then array['t.created_at', null, null]
  end
$$;

-- The condition that a filter (the deletion's, $1, or a hold's, h.filter) puts on the rows of a table.
create function private.filter_condition(p_table text, p_filter text) returns text language sql immutable
set search_path = '' as $$
  select format('(%1$s->>''after'' is null or %2$s >= (%1$s->>''after'')::timestamptz)'
    || ' and (%1$s->>''before'' is null or %2$s < (%1$s->>''before'')::timestamptz)', p_filter, c[1])
    || case when c[2] is null then '' else format(
      ' and (%1$s->>''userId'' is null or %2$s = (%1$s->>''userId'')::uuid)'
      || ' and (%1$s->>''domainId'' is null or %3$s = %1$s->>''domainId'')', p_filter, c[2], c[3]) end
  from (select private.record_columns(p_table) as c) s
$$;

-- Preview or delete the records of one table that match the filter. Rows under an active legal hold for the
-- table (for prompts, also one for their results) stay (a hold's user or domain says nothing about notifications, so such a hold keeps them all within its
-- times). Deleting needs the caller's own password; a prompt takes its result with it, an upload its file
-- (whose paths are answered for the function to remove).
create function public.admin_delete_records(p_mode text, p_table text, p_filter jsonb, p_reason text, p_password text)
returns jsonb language plpgsql security definer set search_path = '' as $$
declare
  c_tables constant text[] := array['login_events', 'prompt_log', 'upload_log', 'export_log', 'usage_daily',
    'notifications', 'answer_store'];
  v_filter jsonb;
  v_match text;
  v_held text;
  v_matching bigint;
  v_held_count bigint;
  v_deleted bigint := 0;
  v_related bigint := 0;
  v_paths text[] := '{}';
  v_reason text;
  v_login text;
begin
  perform private.require_admin();
  if p_mode is null or p_mode not in ('preview', 'delete') or p_table is null or not p_table = any (c_tables) then
    raise exception 'unknown table' using errcode = '22023';
  end if;
  v_filter := private.check_filter(p_filter, case when p_table = 'notifications' then array['before', 'after', 'ids']
    else array['before', 'after', 'userId', 'domainId', 'ids'] end);
  v_match := private.filter_condition(p_table, '$1')
    || case when v_filter ? 'ids' then ' and t.' || case when p_table = 'usage_daily' then
         'day::text || ''/'' || t.user_id::text' else 'id::text' end
         || ' in (select e #>> ''{}'' from jsonb_array_elements($1->''ids'') e)' else '' end;
  -- A prompt takes its result with it, so a hold on the results keeps their prompts too.
  v_held := format('exists (select 1 from public.legal_holds h where h.released_at is null and h.filter->''tables'' ?| %L and %s)',
    case when p_table = 'prompt_log' then array['prompt_log', 'prompt_result'] else array[p_table] end,
    private.filter_condition(p_table, 'h.filter'));

  execute format('select count(*), count(*) filter (where %s) from public.%I t where %s', v_held, p_table, v_match)
    into v_matching, v_held_count using v_filter;
  if p_mode = 'preview' then
    return jsonb_build_object('matching', v_matching, 'held', v_held_count);
  end if;

  v_reason := private.reason(p_reason);
  select u.encrypted_password into v_login from auth.users u where u.id = auth.uid();
  if p_password is null or char_length(p_password) not between 1 and 256 or v_login is null
     or extensions.crypt(public.svc_platform_password(auth.uid(), p_password), v_login) <> v_login then
    perform private.refuse('INVALID_CREDENTIALS');
  end if;
  if p_table = 'prompt_log' then
    execute format('select count(*) from public.prompt_result r where r.prompt_id in (select t.id from public.prompt_log t where %s and not %s)',
      v_match, v_held) into v_related using v_filter;
  end if;
  if p_table = 'upload_log' then
    execute format('with gone as (delete from public.upload_log t where %s and not %s returning t.storage_path)'
      || ' select count(*), coalesce(array_agg(storage_path), ''{}'') from gone', v_match, v_held)
      into v_deleted, v_paths using v_filter;
  else
    execute format('with gone as (delete from public.%I t where %s and not %s returning 1) select count(*) from gone',
      p_table, v_match, v_held) into v_deleted using v_filter;
  end if;
  insert into public.deletion_log (actor_id, table_name, filter, reason, deleted, held)
    values (auth.uid(), p_table, v_filter, v_reason, v_deleted, v_held_count);
  perform private.audit('records.delete', p_table, null, v_reason,
    jsonb_build_object('filter', v_filter, 'deleted', v_deleted, 'held', v_held_count, 'related', v_related));
  return jsonb_build_object('deleted', v_deleted, 'held', v_held_count, 'related', v_related, 'paths', to_jsonb(v_paths));
end $$;

create function public.admin_set_notification_rule(p_type text, p_enabled boolean) returns void language plpgsql
security definer set search_path = '' as $$
begin
  perform private.require_admin();
  if p_enabled is null then
    raise exception 'enabled is true or false' using errcode = '22023';
  end if;
  insert into public.notification_rules (type, enabled) values (p_type, p_enabled)
  on conflict (type) do update set enabled = excluded.enabled, updated_at = now();
  perform private.audit('notification_rule.set', 'notification_rules', p_type, null, jsonb_build_object('enabled', p_enabled));
end $$;

create function public.admin_add_notice(p_title text, p_body text, p_domain_id text, p_expires_at timestamptz)
returns jsonb language plpgsql security definer set search_path = '' as $$
declare
  v_title text := btrim(coalesce(p_title, ''), E' \t\r\n');
  v_body text := btrim(replace(replace(coalesce(p_body, ''), E'\r\n', E'\n'), E'\r', E'\n'), E' \t\n');
  v_id uuid;
begin
  perform private.require_admin();
  if p_expires_at is not null and p_expires_at <= now() then
    raise exception 'a notice expires in the future' using errcode = '22023';
  end if;
  if p_domain_id is not null and not exists (select 1 from public.domains where id = p_domain_id) then
    raise exception 'unknown domain' using errcode = '22023';
  end if;
  insert into public.notices (title, body, domain_id, created_by, expires_at)
    values (v_title, v_body, p_domain_id, auth.uid(), p_expires_at) returning id into v_id;
  perform private.audit('notice.add', 'notices', v_id::text, null, jsonb_build_object('title', v_title));
  return jsonb_build_object('noticeId', v_id);
end $$;

create function public.admin_end_notice(p_notice_id uuid, p_reason text) returns void language plpgsql
security definer set search_path = '' as $$
declare
  v_reason text := private.reason(p_reason, 3, true);
begin
  perform private.require_admin();
  update public.notices set ended_at = now() where id = p_notice_id and ended_at is null;
  if not found then
    raise exception 'no such current notice' using errcode = 'P0002';
  end if;
  perform private.audit('notice.end', 'notices', p_notice_id::text, v_reason);
end $$;

-- Earlier brandings, newest last, for going back.
create table private.branding_history (
  id bigint generated always as identity primary key,
  company_name text not null,
  app_display_name text not null,
  logo_version integer not null,
  replaced_at timestamptz not null default now()
);

-- The next logo's version: one past every version handed out before, so an upload never replaces a logo that
-- clients may still show.
create function public.admin_prepare_logo() returns jsonb language plpgsql security definer set search_path = '' as $$
declare
  v_version integer;
begin
  perform private.require_admin();
  select greatest(coalesce((select value::integer from private.config where key = 'last_logo_version'), 0),
    (select logo_version from public.branding)) + 1 into v_version;
  insert into private.config (key, value) values ('last_logo_version', v_version::text)
  on conflict (key) do update set value = excluded.value;
  return jsonb_build_object('logoVersion', v_version,
    'backendUrl', (select value from private.config where key = 'public_backend_url'));
end $$;

create function private.check_display_name(p_name text) returns void language plpgsql immutable set search_path = '' as $$
begin
  if p_name is null or char_length(p_name) not between 2 and 30 or p_name <> btrim(p_name)
     or p_name !~ '^[A-Za-z0-9 .&''()\u0900-\u097F\u0C00-\u0C7F-]+$' or p_name !~ '[A-Za-z0-9\u0900-\u097F\u0C00-\u0C7F]'
     or upper(split_part(p_name, '.', 1)) ~ '^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])$' then
    raise exception 'not a usable display name' using errcode = '22023';
  end if;
end $$;

create function public.admin_apply_branding(p_app_display_name text, p_company_name text, p_logo_version integer)
returns jsonb language plpgsql security definer set search_path = '' as $$
declare
  v_company text := btrim(coalesce(p_company_name, ''));
  v_old public.branding;
begin
  perform private.require_admin();
  perform private.check_display_name(p_app_display_name);
  if char_length(v_company) not between 1 and 120 then
    raise exception 'a company name of 1 to 120 characters' using errcode = '22023';
  end if;
  select * into v_old from public.branding for update;
  if p_logo_version is null or p_logo_version < 0 or (p_logo_version > 0 and p_logo_version <> v_old.logo_version
     and not exists (select 1 from storage.objects o where o.bucket_id = 'branding' and o.name = 'logo-v' || p_logo_version || '.png'
                     and coalesce((o.metadata->>'size')::bigint, 0) between 1 and 2097152)) then
    raise exception 'no uploaded logo of this version' using errcode = '22023';
  end if;
  insert into private.branding_history (company_name, app_display_name, logo_version)
    values (v_old.company_name, v_old.app_display_name, v_old.logo_version);
  update public.branding set company_name = v_company, app_display_name = p_app_display_name,
    logo_version = p_logo_version, updated_at = now();
  perform private.audit('branding.apply', 'branding', null, null, jsonb_build_object(
    'companyName', v_company, 'appDisplayName', p_app_display_name, 'logoVersion', p_logo_version));
  return jsonb_build_object('logoVersion', p_logo_version, 'appDisplayName', p_app_display_name);
end $$;

create function public.admin_revert_branding(p_reason text) returns void language plpgsql security definer
set search_path = '' as $$
declare
  v_reason text := private.reason(p_reason);
  v_earlier private.branding_history;
begin
  perform private.require_admin();
  select * into v_earlier from private.branding_history order by id desc limit 1 for update;
  if not found then
    raise exception 'no earlier branding' using errcode = 'P0002';
  end if;
  delete from private.branding_history where id = v_earlier.id;
  update public.branding set company_name = v_earlier.company_name, app_display_name = v_earlier.app_display_name,
    logo_version = v_earlier.logo_version, updated_at = now();
  perform private.audit('branding.revert', 'branding', null, v_reason, jsonb_build_object(
    'companyName', v_earlier.company_name, 'appDisplayName', v_earlier.app_display_name,
    'logoVersion', v_earlier.logo_version));
end $$;

create function public.admin_approve_version(p_version text) returns void language plpgsql security definer
set search_path = '' as $$
begin
  perform private.require_admin();
  if p_version is null or p_version !~ '^[0-9]{1,9}\.[0-9]{1,9}\.[0-9]{1,9}$' then
    raise exception 'a version of three numbers' using errcode = '22023';
  end if;
  update public.branding set approved_version = p_version, updated_at = now();
  perform private.audit('version.approve', 'branding', null, null, jsonb_build_object('version', p_version));
end $$;

revoke all on function private.check_filter(jsonb, text[]), private.record_columns(text),
  private.filter_condition(text, text), private.check_display_name(text) from public;

do $$
declare
  v_signature text;
begin
  foreach v_signature in array array[
    'admin_set_security(integer, integer, integer, boolean, integer, text[], boolean, text)',
    'admin_set_admin_pc(text, boolean, text)', 'admin_set_retention(integer, integer, text)',
    'admin_add_legal_hold(jsonb, text)', 'admin_release_legal_hold(uuid, text)',
    'admin_delete_records(text, text, jsonb, text, text)', 'admin_set_notification_rule(text, boolean)',
    'admin_add_notice(text, text, text, timestamptz)', 'admin_end_notice(uuid, text)', 'admin_prepare_logo()',
    'admin_apply_branding(text, text, integer)', 'admin_revert_branding(text)', 'admin_approve_version(text)'
  ] loop
    execute format('revoke all on function public.%s from public, anon', v_signature);
    execute format('grant execute on function public.%s to authenticated', v_signature);
  end loop;
end $$;
