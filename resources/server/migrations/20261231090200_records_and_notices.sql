-- Uploads, exports, deletions, legal holds, notices and the administrators' notifications.

create table public.upload_log (
  id uuid primary key default gen_random_uuid(),
  user_id uuid references public.profiles (id) on delete set null,
  device_id text,
  file_name text not null check (char_length(file_name) between 1 and 255),
  mime_type text not null,
  size_bytes bigint not null check (size_bytes > 0),
  sha256 text not null check (sha256 ~ '^[0-9a-f]{64}$'),
  storage_path text not null,
  status text not null default 'prepared'
    check (status in ('prepared', 'uploaded', 'confirmed', 'discarded', 'damaged')),
  reason text,
  description text,
  created_at timestamptz not null default now(),
  confirmed_at timestamptz
);
create index upload_log_user_created on public.upload_log (user_id, created_at desc);

create table public.export_log (
  id uuid primary key default gen_random_uuid(),
  user_id uuid references public.profiles (id) on delete set null,
  device_id text check (device_id ~ '^[0-9a-f]{32}$'),
  prompt_id uuid,
  export_type text not null check (export_type ~ '^[a-z0-9_]{1,40}$'),
  file_name text not null check (char_length(file_name) between 1 and 255),
  sha256 text not null check (sha256 ~ '^[0-9a-f]{64}$'),
  created_at timestamptz not null default now()
);
create index export_log_created on public.export_log (created_at);

create table public.deletion_log (
  id bigint generated always as identity primary key,
  actor_id uuid references public.profiles (id) on delete set null,
  table_name text not null,
  filter jsonb not null,
  reason text not null,
  deleted bigint not null default 0,
  held bigint not null default 0,
  created_at timestamptz not null default now()
);

create table public.legal_holds (
  id uuid primary key default gen_random_uuid(),
  filter jsonb not null check (jsonb_typeof(filter) = 'object'),
  reason text not null check (char_length(reason) between 3 and 200),
  created_at timestamptz not null default now(),
  created_by uuid references public.profiles (id) on delete set null,
  released_at timestamptz,
  release_reason text
);

create table public.notices (
  id uuid primary key default gen_random_uuid(),
  title text not null check (char_length(title) between 1 and 120),
  body text not null check (char_length(body) between 1 and 2000),
  domain_id text references public.domains (id),
  created_at timestamptz not null default now(),
  created_by uuid references public.profiles (id) on delete set null,
  expires_at timestamptz,
  ended_at timestamptz
);

create table public.notifications (
  id bigint generated always as identity primary key,
  type text not null check (type ~ '^[a-z][a-z0-9_]{1,39}$'),
  title text not null check (char_length(title) between 1 and 200),
  body text check (char_length(body) <= 2000),
  ref_table text,
  ref_id text,
  created_at timestamptz not null default now(),
  read_at timestamptz
);
create index notifications_unread on public.notifications (id) where read_at is null;

create table public.notification_rules (
  type text primary key check (type ~ '^[a-z][a-z0-9_]{1,39}$'),
  enabled boolean not null default true,
  updated_at timestamptz not null default now()
);
insert into public.notification_rules (type) values
  ('upload'), ('account_locked'), ('budget_alert'), ('provider_error');

alter table public.upload_log enable row level security;
alter table public.export_log enable row level security;
alter table public.deletion_log enable row level security;
alter table public.legal_holds enable row level security;
alter table public.notices enable row level security;
alter table public.notifications enable row level security;
alter table public.notification_rules enable row level security;
revoke all on public.upload_log, public.export_log, public.deletion_log, public.legal_holds, public.notices,
  public.notifications, public.notification_rules from anon, authenticated;
grant select on public.upload_log, public.export_log, public.deletion_log, public.legal_holds, public.notices,
  public.notifications, public.notification_rules to authenticated;

create policy upload_log_own_or_admin on public.upload_log for select to authenticated
  using (user_id = (select auth.uid()) or (select private.is_admin()));
create policy export_log_own_or_admin on public.export_log for select to authenticated
  using (user_id = (select auth.uid()) or (select private.is_admin()));
create policy deletion_log_admins on public.deletion_log for select to authenticated using ((select private.is_admin()));
create policy legal_holds_admins on public.legal_holds for select to authenticated using ((select private.is_admin()));
create policy notifications_admins on public.notifications for select to authenticated
  using ((select private.is_admin()));
create policy notification_rules_admins on public.notification_rules for select to authenticated
  using ((select private.is_admin()));
create policy notices_current_or_admin on public.notices for select to authenticated using (
  (select private.is_admin())
  or (ended_at is null and (expires_at is null or expires_at > now())
      and (domain_id is null or domain_id = (select p.domain_id from public.profiles p where p.id = (select auth.uid())))));

create function private.require_admin() returns void language plpgsql stable set search_path = '' as $$
begin
  if not private.is_admin() then
    raise exception 'administrators only' using errcode = '42501';
  end if;
end $$;
revoke all on function private.require_admin() from public;
grant execute on function private.require_admin() to authenticated;

create function public.log_export(
  p_prompt_id uuid, p_export_type text, p_file_name text, p_sha256 text, p_device_id text
) returns uuid language plpgsql security definer set search_path = '' as $$
declare
  v_id uuid;
begin
  if auth.uid() is null then
    raise exception 'signed-in users only' using errcode = '42501';
  end if;
  if p_export_type !~ '^[a-z0-9_]{1,40}$' or char_length(coalesce(p_file_name, '')) not between 1 and 255
     or p_sha256 !~ '^[0-9a-f]{64}$' or (p_device_id is not null and p_device_id !~ '^[0-9a-f]{32}$') then
    raise exception 'export record has the wrong form' using errcode = '22023';
  end if;
  insert into public.export_log (user_id, device_id, prompt_id, export_type, file_name, sha256)
    values (auth.uid(), p_device_id, p_prompt_id, p_export_type, p_file_name, p_sha256)
    returning id into v_id;
  return v_id;
end $$;

create function public.log_audit_export(
  p_tab text, p_format text, p_filter jsonb, p_row_count integer, p_file_name text, p_sha256 text
) returns void language plpgsql security definer set search_path = '' as $$
begin
  perform private.require_admin();
  if p_format not in ('xlsx', 'pdf', 'csv') or octet_length(coalesce(p_filter, '{}')::text) > 4096
     or p_row_count < 0 or char_length(coalesce(p_file_name, '')) not between 1 and 255
     or p_sha256 !~ '^[0-9a-f]{64}$' or char_length(coalesce(p_tab, '')) not between 1 and 40 then
    raise exception 'audit export record has the wrong form' using errcode = '22023';
  end if;
  insert into public.admin_audit (actor_id, action, detail)
    values (auth.uid(), 'audit.export', jsonb_build_object('tab', p_tab, 'format', p_format, 'filter', p_filter,
            'rowCount', p_row_count, 'fileName', p_file_name, 'sha256', p_sha256));
end $$;

create function public.log_mfa_change(p_action text) returns void language plpgsql security definer
set search_path = '' as $$
begin
  if auth.uid() is null then
    raise exception 'signed-in users only' using errcode = '42501';
  end if;
  if p_action is null or p_action not in ('enrolled', 'removed') then
    raise exception 'action must be enrolled or removed' using errcode = '22023';
  end if;
  insert into public.admin_audit (actor_id, action, target_table, target_id)
    values (auth.uid(), 'mfa.' || p_action, 'profiles', auth.uid()::text);
end $$;

create function public.log_upload_opened(p_upload_id uuid) returns void language plpgsql security definer
set search_path = '' as $$
begin
  perform private.require_admin();
  if not exists (select 1 from public.upload_log where id = p_upload_id) then
    raise exception 'no such upload' using errcode = 'P0002';
  end if;
  insert into public.admin_audit (actor_id, action, target_table, target_id)
    values (auth.uid(), 'upload.opened', 'upload_log', p_upload_id::text);
end $$;

create function public.mark_notifications_read(p_ids bigint[]) returns integer language plpgsql security definer
set search_path = '' as $$
declare
  v_count integer;
begin
  perform private.require_admin();
  if p_ids is null or cardinality(p_ids) > 1000 then
    raise exception 'between 0 and 1,000 ids' using errcode = '22023';
  end if;
  update public.notifications set read_at = now() where id = any (p_ids) and read_at is null;
  get diagnostics v_count = row_count;
  return v_count;
end $$;

revoke all on function public.log_export(uuid, text, text, text, text) from public, anon;
revoke all on function public.log_audit_export(text, text, jsonb, integer, text, text) from public, anon;
revoke all on function public.log_mfa_change(text) from public, anon;
revoke all on function public.log_upload_opened(uuid) from public, anon;
revoke all on function public.mark_notifications_read(bigint[]) from public, anon;
grant execute on function public.log_export(uuid, text, text, text, text),
  public.log_audit_export(text, text, jsonb, integer, text, text), public.log_mfa_change(text),
  public.log_upload_opened(uuid), public.mark_notifications_read(bigint[]) to authenticated;
