-- Settings, branding, department domains, profiles, PCs and everything the sign-in path needs.
-- Supabase grants every new public table and function to anon and authenticated by default, so each object
-- below revokes that and grants back only what the page may do; row security decides which rows.

create schema if not exists private;
revoke all on schema private from public;
grant usage on schema private to authenticated;

create table private.config (
  key text primary key,
  value text not null
);

create table private.connection_secrets (
  id bigint generated always as identity primary key,
  secret text not null unique check (secret ~ '^[A-Za-z0-9_-]{43}$'),
  created_at timestamptz not null default now(),
  revoked_at timestamptz
);

-- Nonces of signed device requests, kept a little longer than the 300 s a timestamp stays acceptable.
create table private.request_nonces (
  device_id text not null,
  nonce text not null,
  seen_at timestamptz not null default now(),
  primary key (device_id, nonce)
);

create function private.configure_server(
  p_backend_url text, p_functions_url text, p_oauth_broker_url text, p_setup_secret_sha256 text,
  p_server_key text, p_client_slug text, p_server_version text
) returns void language plpgsql set search_path = '' as $$
begin
  if exists (select 1 from private.config where key = 'setup_done_at') then
    raise exception 'setup is finished' using errcode = '22023';
  end if;
  if p_backend_url !~ '^https://[^/?#]+$' or p_functions_url !~ '^https?://[^/?#]+$'
     or p_oauth_broker_url !~ '^https://[^/?#]+$' then
    raise exception 'addresses must be bare origins' using errcode = '22023';
  end if;
  if p_setup_secret_sha256 !~ '^[0-9a-f]{64}$' or p_server_key !~ '^[A-Za-z0-9_-]{43}$'
     or p_client_slug !~ '^[a-z0-9][a-z0-9-]{1,39}$' then
    raise exception 'setup secret digest, server key or client slug has the wrong form' using errcode = '22023';
  end if;
  insert into private.config (key, value) values
    ('public_backend_url', p_backend_url),
    ('functions_url', p_functions_url),
    ('oauth_broker_url', p_oauth_broker_url),
    ('setup_secret_sha256', p_setup_secret_sha256),
    ('server_key', p_server_key),
    ('client_slug', p_client_slug)
  on conflict (key) do update set value = excluded.value;
  perform private.set_server_version(p_server_version);
end $$;

create function private.set_server_version(p_server_version text) returns void
language plpgsql set search_path = '' as $$
begin
  if p_server_version !~ '^[0-9]{1,5}\.[0-9]{1,5}\.[0-9]{1,5}([-+][A-Za-z0-9.-]{1,40})?$' then
    raise exception 'server version has the wrong form' using errcode = '22023';
  end if;
  insert into private.config (key, value) values ('server_version', p_server_version)
  on conflict (key) do update set value = excluded.value;
end $$;

revoke all on function private.configure_server(text, text, text, text, text, text, text) from public;
revoke all on function private.set_server_version(text) from public;

create table public.tenant_settings (
  id boolean primary key default true check (id),
  lockout_threshold integer not null default 5 check (lockout_threshold between 3 and 20),
  idle_timeout_min integer not null default 15 check (idle_timeout_min between 1 and 1440),
  session_max_hours integer not null default 12 check (session_max_hours between 1 and 72),
  allow_copy boolean not null default false,
  upload_max_mb integer not null default 50 check (upload_max_mb between 1 and 1024),
  allowed_types text[] not null default array['pdf', 'docx', 'xlsx', 'pptx', 'txt', 'csv', 'png', 'jpg']
    check (allowed_types <@ array['pdf', 'docx', 'xlsx', 'pptx', 'txt', 'csv', 'png', 'jpg']),
  admin_approved_pcs_only boolean not null default false,
  log_retention_days integer not null default 365 check (log_retention_days between 30 and 36500),
  answer_retention_days integer not null default 0 check (answer_retention_days between 0 and 3650),
  usd_inr_rate numeric(9, 4) not null default 88 check (usd_inr_rate between 1 and 1000),
  updated_at timestamptz not null default now()
);
insert into public.tenant_settings default values;

create table public.branding (
  id boolean primary key default true check (id),
  company_name text not null default 'Halvreth' check (char_length(company_name) between 1 and 120),
  app_display_name text not null default 'Corvane AI' check (char_length(app_display_name) between 2 and 30),
  logo_version integer not null default 0 check (logo_version >= 0),
  approved_version text check (approved_version ~ '^[0-9]{1,9}\.[0-9]{1,9}\.[0-9]{1,9}$'),
  updated_at timestamptz not null default now()
);
insert into public.branding default values;

create table public.domains (
  id text primary key check (id ~ '^[A-Z]{2,3}$'),
  name text not null check (char_length(name) between 1 and 80),
  group_name text not null,
  enabled boolean not null default true,
  default_tier text not null check (default_tier in ('premium', 'standard', 'economy')),
  default_daily_tokens bigint not null check (default_daily_tokens between 1 and 1000000000),
  sort_order integer not null
);
insert into public.domains (id, name, group_name, default_tier, default_daily_tokens, sort_order) values
  ('ADM', 'Administration', 'Corporate / Office', 'standard', 100000, 1),
  ('HR', 'Human Resources', 'Corporate / Office', 'standard', 100000, 2),
  ('FIN', 'Finance & Accounts', 'Corporate / Office', 'standard', 100000, 3),
  ('SMB', 'Sales, Marketing & Business Development', 'Corporate / Office', 'standard', 100000, 4),
  ('PUR', 'Purchase', 'Corporate / Office', 'standard', 100000, 5),
  ('SCM', 'Supply Chain', 'Corporate / Office', 'standard', 100000, 6),
  ('PPC', 'Production Planning & Control', 'Corporate / Office', 'standard', 100000, 7),
  ('LRA', 'Legal & Regulatory Affairs', 'Corporate / Office', 'premium', 150000, 8),
  ('PRD', 'Production', 'Manufacturing Plant', 'premium', 150000, 9),
  ('QQV', 'Quality Assurance, Control & Validation', 'Manufacturing Plant', 'premium', 150000, 10),
  ('RND', 'Research & Development', 'Manufacturing Plant', 'premium', 150000, 11),
  ('WHS', 'Warehouse', 'Manufacturing Plant', 'standard', 100000, 12),
  ('ENG', 'Engineering', 'Manufacturing Plant', 'premium', 150000, 13),
  ('EHS', 'Environment, Health & Safety', 'Manufacturing Plant', 'standard', 100000, 14),
  ('FAC', 'Facilities', 'Manufacturing Plant', 'economy', 50000, 15),
  ('SEC', 'Security', 'Common (Office & Plant)', 'economy', 50000, 16),
  ('ITS', 'IT Services', 'Common (Office & Plant)', 'standard', 100000, 17),
  ('HKP', 'Housekeeping', 'Common (Office & Plant)', 'economy', 50000, 18),
  ('CAN', 'Canteen', 'Common (Office & Plant)', 'economy', 50000, 19);

create table public.profiles (
  id uuid primary key references auth.users (id) on delete cascade,
  username text not null unique check (username ~ '^[a-z0-9][a-z0-9._-]{2,31}$'),
  display_name text not null check (char_length(display_name) between 1 and 80),
  role text not null check (role in ('user', 'admin', 'backup_admin')),
  domain_id text references public.domains (id),
  daily_token_limit bigint check (daily_token_limit between 1 and 1000000000),
  disabled_at timestamptz,
  locked_at timestamptz,
  failed_logins integer not null default 0,
  notice_accepted_at timestamptz,
  eula_accepted_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  check (role <> 'user' or domain_id is not null)
);

create table private.level2_passwords (
  user_id uuid primary key references public.profiles (id) on delete cascade,
  password_hash text not null,
  failed_attempts integer not null default 0,
  updated_at timestamptz not null default now()
);

create table public.devices (
  device_id text primary key check (device_id ~ '^[0-9a-f]{32}$'),
  public_key text not null check (public_key ~ '^[A-Za-z0-9_-]{43}$'),
  device_name text not null check (char_length(device_name) between 1 and 120),
  os_version text not null check (char_length(os_version) between 1 and 128),
  app_version text not null check (char_length(app_version) between 1 and 32),
  registered_at timestamptz not null default now(),
  last_seen_at timestamptz,
  last_user_id uuid references public.profiles (id) on delete set null,
  admin_allowed boolean not null default false,
  released_at timestamptz
);

create table public.login_events (
  id bigint generated always as identity primary key,
  user_id uuid references public.profiles (id) on delete set null,
  username text not null,
  device_id text,
  event text not null check (event in
    ('login_ok', 'login_failed', 'locked', 'refused', 'logout', 'forced_logout', 'timeout', 'recovery')),
  created_at timestamptz not null default now()
);
create index login_events_created_at on public.login_events (created_at);

create table public.admin_audit (
  id bigint generated always as identity primary key,
  actor_id uuid references public.profiles (id) on delete set null,
  action text not null,
  target_table text,
  target_id text,
  reason text,
  detail jsonb not null default '{}',
  created_at timestamptz not null default now()
);
create index admin_audit_created_at on public.admin_audit (created_at);

-- Runs as the owner so that the policies below can ask it without recursing into the profiles policy.
create function private.is_admin() returns boolean language sql stable security definer set search_path = '' as $$
  select exists (
    select 1 from public.profiles p
    where p.id = auth.uid() and p.role in ('admin', 'backup_admin') and p.disabled_at is null)
$$;
revoke all on function private.is_admin() from public;
grant execute on function private.is_admin() to authenticated;

alter table public.tenant_settings enable row level security;
alter table public.branding enable row level security;
alter table public.domains enable row level security;
alter table public.profiles enable row level security;
alter table public.devices enable row level security;
alter table public.login_events enable row level security;
alter table public.admin_audit enable row level security;
revoke all on public.tenant_settings, public.branding, public.domains, public.profiles, public.devices,
  public.login_events, public.admin_audit from anon, authenticated;
grant select on public.tenant_settings, public.branding, public.domains, public.profiles, public.devices,
  public.login_events, public.admin_audit to authenticated;
grant update (notice_accepted_at, eula_accepted_at) on public.profiles to authenticated;

create policy tenant_settings_admins on public.tenant_settings for select to authenticated
  using ((select private.is_admin()));
create policy branding_signed_in on public.branding for select to authenticated using (true);
create policy domains_signed_in on public.domains for select to authenticated using (true);
create policy profiles_own_or_admin on public.profiles for select to authenticated
  using (id = (select auth.uid()) or (select private.is_admin()));
create policy profiles_accept_own on public.profiles for update to authenticated
  using (id = (select auth.uid())) with check (id = (select auth.uid()));
create policy devices_admins on public.devices for select to authenticated using ((select private.is_admin()));
create policy login_events_admins on public.login_events for select to authenticated
  using ((select private.is_admin()));
create policy admin_audit_admins on public.admin_audit for select to authenticated
  using ((select private.is_admin()));

-- A first sign-in is possible only through the sign-in function, which leaves this ticket once the PC has proved
-- itself; the access-token hook takes it. A password alone, sent straight to the auth service, opens nothing.
create table private.sign_in_tickets (
  user_id uuid primary key references public.profiles (id) on delete cascade,
  expires_at timestamptz not null
);

-- The auth service calls this whenever it issues an access token. A disabled or missing profile gets none, and
-- a new session needs a fresh ticket; refreshing a session and raising it with a second factor do not.
create function public.custom_access_token_hook(event jsonb) returns jsonb language plpgsql as $$
declare
  v_user uuid := (event ->> 'user_id')::uuid;
  v_active boolean;
begin
  select p.disabled_at is null into v_active from public.profiles p where p.id = v_user;
  if v_active is distinct from true then
    return jsonb_build_object('error', jsonb_build_object('http_code', 403, 'message', 'ACCOUNT_DISABLED'));
  end if;
  if coalesce(event ->> 'authentication_method', '') not in ('token_refresh', 'totp') then
    delete from private.sign_in_tickets t where t.user_id = v_user and t.expires_at > now();
    if not found then
      return jsonb_build_object('error', jsonb_build_object('http_code', 403, 'message', 'SIGN_IN_NEEDS_PC'));
    end if;
  end if;
  return jsonb_build_object('claims', event -> 'claims');
end $$;
grant usage on schema public, private to supabase_auth_admin;
grant select on public.profiles to supabase_auth_admin;
grant select, delete on private.sign_in_tickets to supabase_auth_admin;
create policy profiles_auth_hook on public.profiles for select to supabase_auth_admin using (true);
revoke all on function public.custom_access_token_hook(jsonb) from public, anon, authenticated;
grant execute on function public.custom_access_token_hook(jsonb) to supabase_auth_admin;

create function public.session_policy() returns jsonb language sql stable security definer set search_path = '' as $$
  select jsonb_build_object(
    'idleTimeoutMin', s.idle_timeout_min,
    'sessionMaxHours', s.session_max_hours,
    'allowCopy', s.allow_copy,
    'allowedTypes', to_jsonb(s.allowed_types),
    'uploadMaxMb', s.upload_max_mb)
  from public.tenant_settings s
$$;

create function public.log_session_end(p_event text) returns void language plpgsql security definer
set search_path = '' as $$
declare
  v_username text;
begin
  if p_event is null or p_event not in ('logout', 'timeout') then
    raise exception 'event must be logout or timeout' using errcode = '22023';
  end if;
  select username into v_username from public.profiles where id = auth.uid();
  if v_username is null then
    raise exception 'no profile' using errcode = '42501';
  end if;
  insert into public.login_events (user_id, username, event) values (auth.uid(), v_username, p_event);
end $$;

revoke all on function public.session_policy() from public, anon;
revoke all on function public.log_session_end(text) from public, anon;
grant execute on function public.session_policy() to authenticated;
grant execute on function public.log_session_end(text) to authenticated;

-- Service procedures: called by the bundle's functions with the secret key, never by the page.

create function public.svc_setup_state(p_secret_sha256 text) returns jsonb language sql stable security definer
set search_path = '' as $$
  select jsonb_build_object(
    'secretOk', coalesce((select c.value = p_secret_sha256 from private.config c where c.key = 'setup_secret_sha256'),
                         false),
    'done', exists (select 1 from private.config c where c.key = 'setup_done_at'),
    'serverVersion', (select c.value from private.config c where c.key = 'server_version'))
$$;

-- The auth user exists already; everything else of the first administrator is made here in one transaction.
create function public.svc_create_first_admin(
  p_secret_sha256 text, p_user_id uuid, p_username text, p_display_name text, p_level2_password text,
  p_device jsonb
) returns jsonb language plpgsql security definer set search_path = '' as $$
declare
  v_digest text;
begin
  select value into v_digest from private.config where key = 'setup_secret_sha256' for update;
  if v_digest is distinct from p_secret_sha256 then
    raise exception 'setup secret refused' using errcode = '42501';
  end if;
  if exists (select 1 from private.config where key = 'setup_done_at') then
    raise exception 'setup is finished' using errcode = '22023';
  end if;
  insert into public.profiles (id, username, display_name, role) values (p_user_id, p_username, p_display_name, 'admin');
  insert into private.level2_passwords (user_id, password_hash)
    values (p_user_id, extensions.crypt(p_level2_password, extensions.gen_salt('bf', 10)));
  insert into public.devices (device_id, public_key, device_name, os_version, app_version, admin_allowed)
    values (p_device ->> 'deviceId', p_device ->> 'devicePublicKey', p_device ->> 'deviceName',
            p_device ->> 'osVersion', p_device ->> 'appVersion', true)
  on conflict (device_id) do update set device_name = excluded.device_name, os_version = excluded.os_version,
    app_version = excluded.app_version, admin_allowed = true, released_at = null;
  insert into private.config (key, value) values ('setup_done_at', now()::text);
  insert into public.admin_audit (actor_id, action, target_table, target_id)
    values (p_user_id, 'setup.create_admin', 'profiles', p_user_id::text);
  return jsonb_build_object('userId', p_user_id);
end $$;

create function public.svc_sign_in_context(p_username text, p_device_id text) returns jsonb language sql stable
security definer set search_path = '' as $$
  select jsonb_build_object(
    'device', (select jsonb_build_object('publicKey', d.public_key, 'released', d.released_at is not null,
                                         'adminAllowed', d.admin_allowed)
               from public.devices d where d.device_id = p_device_id),
    'account', (select jsonb_build_object('userId', p.id, 'email', u.email, 'username', p.username,
                                          'displayName', p.display_name, 'role', p.role, 'domainId', p.domain_id,
                                          'locked', p.locked_at is not null,
                                          'needsNotice', p.notice_accepted_at is null,
                                          'needsEula', p.role in ('admin', 'backup_admin') and p.eula_accepted_at is null)
                from public.profiles p join auth.users u on u.id = p.id where p.username = p_username),
    'adminApprovedPcsOnly', (select s.admin_approved_pcs_only from public.tenant_settings s))
$$;

create function public.svc_claim_nonce(p_device_id text, p_nonce text) returns boolean language plpgsql
security definer set search_path = '' as $$
declare
  v_count integer;
begin
  delete from private.request_nonces where seen_at < now() - interval '10 minutes';
  insert into private.request_nonces (device_id, nonce) values (p_device_id, p_nonce) on conflict do nothing;
  get diagnostics v_count = row_count;
  return v_count = 1;
end $$;

-- Records one sign-in outcome. A wrong password counts towards the lockout; the answer says whether the
-- account is locked now.
create function public.svc_record_sign_in(
  p_user_id uuid, p_username text, p_device_id text, p_event text, p_device_name text, p_app_version text,
  p_os_version text
) returns jsonb language plpgsql security definer set search_path = '' as $$
declare
  v_failed integer;
  v_threshold integer;
  v_locked boolean := false;
begin
  if p_event not in ('login_ok', 'login_failed', 'refused') then
    raise exception 'unknown sign-in event' using errcode = '22023';
  end if;
  insert into public.login_events (user_id, username, device_id, event)
    values (p_user_id, p_username, p_device_id, p_event);
  if p_event = 'login_failed' and p_user_id is not null then
    delete from private.sign_in_tickets where user_id = p_user_id;
    select lockout_threshold into v_threshold from public.tenant_settings;
    update public.profiles set failed_logins = failed_logins + 1, updated_at = now()
      where id = p_user_id and locked_at is null returning failed_logins into v_failed;
    if v_failed >= v_threshold then
      update public.profiles set locked_at = now() where id = p_user_id;
      insert into public.login_events (user_id, username, device_id, event)
        values (p_user_id, p_username, p_device_id, 'locked');
      v_locked := true;
    end if;
  elsif p_event = 'login_ok' then
    update public.profiles set failed_logins = 0 where id = p_user_id and failed_logins <> 0;
    update public.devices set last_seen_at = now(), last_user_id = p_user_id, device_name = p_device_name,
      app_version = p_app_version, os_version = p_os_version
      where device_id = p_device_id;
  end if;
  return jsonb_build_object('locked', v_locked);
end $$;

create function public.svc_grant_sign_in_ticket(p_user_id uuid) returns void language sql security definer
set search_path = '' as $$
  insert into private.sign_in_tickets (user_id, expires_at) values (p_user_id, now() + interval '30 seconds')
  on conflict (user_id) do update set expires_at = excluded.expires_at
$$;

create function public.svc_connection_secrets() returns setof text language sql stable security definer
set search_path = '' as $$
  select secret from private.connection_secrets where revoked_at is null order by id
$$;

create function public.svc_register_device(
  p_device_id text, p_public_key text, p_device_name text, p_app_version text, p_os_version text
) returns void language plpgsql security definer set search_path = '' as $$
begin
  insert into public.devices (device_id, public_key, device_name, app_version, os_version)
    values (p_device_id, p_public_key, p_device_name, p_app_version, p_os_version)
  on conflict (device_id) do update set device_name = excluded.device_name, app_version = excluded.app_version,
    os_version = excluded.os_version, released_at = null
    where public.devices.public_key = excluded.public_key;
end $$;

create function public.svc_branding() returns jsonb language sql stable security definer set search_path = '' as $$
  select jsonb_build_object(
    'companyName', b.company_name,
    'appDisplayName', b.app_display_name,
    'logoVersion', b.logo_version,
    'approvedVersion', b.approved_version,
    'serverVersion', (select c.value from private.config c where c.key = 'server_version'),
    'backendUrl', (select c.value from private.config c where c.key = 'public_backend_url'))
  from public.branding b
$$;

revoke all on function public.svc_setup_state(text) from public, anon, authenticated;
revoke all on function public.svc_create_first_admin(text, uuid, text, text, text, jsonb) from public, anon, authenticated;
revoke all on function public.svc_sign_in_context(text, text) from public, anon, authenticated;
revoke all on function public.svc_claim_nonce(text, text) from public, anon, authenticated;
revoke all on function public.svc_record_sign_in(uuid, text, text, text, text, text, text) from public, anon, authenticated;
revoke all on function public.svc_grant_sign_in_ticket(uuid) from public, anon, authenticated;
revoke all on function public.svc_connection_secrets() from public, anon, authenticated;
revoke all on function public.svc_register_device(text, text, text, text, text) from public, anon, authenticated;
revoke all on function public.svc_branding() from public, anon, authenticated;
grant execute on function public.svc_setup_state(text), public.svc_create_first_admin(text, uuid, text, text, text, jsonb),
  public.svc_sign_in_context(text, text), public.svc_claim_nonce(text, text),
  public.svc_record_sign_in(uuid, text, text, text, text, text, text), public.svc_grant_sign_in_ticket(uuid),
  public.svc_connection_secrets(),
  public.svc_register_device(text, text, text, text, text), public.svc_branding() to service_role;
