-- Administration: users, recovery codes (their table comes with the recovery function), AI providers and their
-- keys, routes, prices, budgets and domain switches.
-- Every procedure here runs as the administrator who calls it (through the functions, with the caller's own
-- token), checks the caller first and records its change in admin_audit in the same transaction. Refusals the
-- page shows by name are raised as P0001 with the server code as the message.

create function private.audit(p_action text, p_table text, p_target text, p_reason text, p_detail jsonb default '{}')
returns void language sql set search_path = '' as $$
  insert into public.admin_audit (actor_id, action, target_table, target_id, reason, detail)
    values (auth.uid(), p_action, p_table, p_target, p_reason, coalesce(p_detail, '{}'))
$$;

-- A reason of 3 to 200 characters after trimming (or from p_min when the action asks for less), trimmed.
create function private.reason(p_reason text, p_min integer default 3, p_optional boolean default false)
returns text language plpgsql immutable set search_path = '' as $$
declare
  v text := btrim(coalesce(p_reason, ''), E' \t\r\n');
begin
  if v = '' and p_optional then
    return null;
  end if;
  if char_length(v) < p_min or char_length(v) > 200 then
    raise exception 'reason must have % to 200 characters', p_min using errcode = '22023';
  end if;
  return v;
end $$;

create function private.refuse(p_code text) returns void language plpgsql set search_path = '' as $$
begin
  raise exception '%', p_code using errcode = 'P0001';
end $$;

-- Called first by every administration function, before it does anything with the secret key.
create function public.admin_caller() returns uuid language plpgsql stable security definer set search_path = '' as $$
begin
  perform private.require_admin();
  return auth.uid();
end $$;

create function public.admin_list_users() returns jsonb language plpgsql stable security definer
set search_path = '' as $$
begin
  perform private.require_admin();
  return coalesce((
    select jsonb_agg(jsonb_build_object(
      'id', p.id, 'username', p.username, 'displayName', p.display_name, 'role', p.role, 'domainId', p.domain_id,
      'dailyTokenLimit', p.daily_token_limit, 'disabledAt', p.disabled_at, 'lockedAt', p.locked_at,
      'createdAt', p.created_at, 'lastSignInAt', u.last_sign_in_at,
      'mfaEnrolled', exists (select 1 from auth.mfa_factors f where f.user_id = p.id and f.status::text = 'verified'))
      order by p.username)
    from public.profiles p join auth.users u on u.id = p.id), '[]'::jsonb);
end $$;

-- Administrators have no domain, users need one; the last enabled administrator cannot lose that role.
create function private.check_account(p_role text, p_domain_id text) returns void language plpgsql stable
set search_path = '' as $$
begin
  if p_role is null or p_role not in ('user', 'admin', 'backup_admin') then
    raise exception 'unknown role' using errcode = '22023';
  end if;
  if (p_role = 'user') <> (p_domain_id is not null) then
    raise exception 'a user needs a domain, an administrator none' using errcode = '22023';
  end if;
  if p_domain_id is not null and not exists (select 1 from public.domains d where d.id = p_domain_id) then
    raise exception 'unknown domain' using errcode = '22023';
  end if;
end $$;

create function private.keep_an_administrator() returns void language plpgsql stable set search_path = '' as $$
begin
  if not exists (select 1 from public.profiles p where p.role in ('admin', 'backup_admin') and p.disabled_at is null) then
    raise exception 'the company keeps at least one enabled administrator' using errcode = '22023';
  end if;
end $$;

create function public.admin_create_user(
  p_user_id uuid, p_username text, p_display_name text, p_role text, p_domain_id text, p_daily_token_limit bigint,
  p_level2_password text
) returns jsonb language plpgsql security definer set search_path = '' as $$
begin
  perform private.require_admin();
  perform private.check_account(p_role, p_domain_id);
  insert into public.profiles (id, username, display_name, role, domain_id, daily_token_limit)
    values (p_user_id, p_username, btrim(p_display_name), p_role, p_domain_id, p_daily_token_limit);
  insert into private.level2_passwords (user_id, password_hash)
    values (p_user_id, extensions.crypt(p_level2_password, extensions.gen_salt('bf', 10)));
  perform private.audit('user.create', 'profiles', p_user_id::text, null,
    jsonb_build_object('username', p_username, 'role', p_role, 'domainId', p_domain_id));
  return jsonb_build_object('userId', p_user_id);
end $$;

-- The fields given in p_fields change (displayName, role, domainId, dailyTokenLimit); the others stay.
create function public.admin_update_user(p_action text, p_user_id uuid, p_fields jsonb) returns void
language plpgsql security definer set search_path = '' as $$
declare
  v public.profiles;
begin
  perform private.require_admin();
  if p_action not in ('rename', 'update') or jsonb_typeof(p_fields) <> 'object'
     or exists (select 1 from jsonb_object_keys(p_fields) k
                where k not in ('displayName', 'role', 'domainId', 'dailyTokenLimit')
                   or (p_action = 'rename' and k <> 'displayName')) then
    raise exception 'fields not for this action' using errcode = '22023';
  end if;
  select * into v from public.profiles where id = p_user_id for update;
  if not found then
    raise exception 'no such user' using errcode = 'P0002';
  end if;
  if p_fields ? 'displayName' then v.display_name := btrim(p_fields ->> 'displayName'); end if;
  if p_fields ? 'role' then v.role := p_fields ->> 'role'; end if;
  if p_fields ? 'domainId' then v.domain_id := p_fields ->> 'domainId'; end if;
  if p_fields ? 'dailyTokenLimit' then v.daily_token_limit := (p_fields ->> 'dailyTokenLimit')::bigint; end if;
  perform private.check_account(v.role, v.domain_id);
  update public.profiles set display_name = v.display_name, role = v.role, domain_id = v.domain_id,
    daily_token_limit = v.daily_token_limit, updated_at = now() where id = p_user_id;
  perform private.keep_an_administrator();
  perform private.audit('user.' || p_action, 'profiles', p_user_id::text, null, p_fields);
end $$;

-- Checked and recorded before the function gives the auth service the new platform password.
create function public.admin_set_password(p_user_id uuid, p_password text, p_reason text) returns void
language plpgsql security definer set search_path = '' as $$
declare
  v_reason text := private.reason(p_reason);
  v_hash text;
begin
  perform private.require_admin();
  if not exists (select 1 from public.profiles where id = p_user_id) then
    raise exception 'no such user' using errcode = 'P0002';
  end if;
  select password_hash into v_hash from private.level2_passwords where user_id = p_user_id;
  if v_hash is not null and extensions.crypt(p_password, v_hash) = v_hash then
    perform private.refuse('PASSWORD_REUSED');
  end if;
  perform private.audit('user.set_password', 'profiles', p_user_id::text, v_reason);
end $$;

create function public.admin_set_level2(p_user_id uuid, p_password text, p_reason text) returns void
language plpgsql security definer set search_path = '' as $$
declare
  v_reason text := private.reason(p_reason);
  v_login text;
begin
  perform private.require_admin();
  select u.encrypted_password into v_login from auth.users u join public.profiles p on p.id = u.id where u.id = p_user_id;
  if not found then
    raise exception 'no such user' using errcode = 'P0002';
  end if;
  -- The auth service keeps the platform password derived from the typed one.
  if extensions.crypt(public.svc_platform_password(p_user_id, p_password), v_login) = v_login then
    perform private.refuse('PASSWORD_REUSED');
  end if;
  insert into private.level2_passwords (user_id, password_hash)
    values (p_user_id, extensions.crypt(p_password, extensions.gen_salt('bf', 10)))
  on conflict (user_id) do update set password_hash = excluded.password_hash, failed_attempts = 0, updated_at = now();
  perform private.audit('user.set_level2', 'profiles', p_user_id::text, v_reason);
end $$;

-- unlock, enable, disable and forceLogout. Disabling and forcing a sign-out end every session of the user.
create function public.admin_set_access(p_action text, p_user_id uuid, p_reason text) returns void
language plpgsql security definer set search_path = '' as $$
declare
  v_reason text;
  v_username text;
begin
  perform private.require_admin();
  if p_action is null or p_action not in ('unlock', 'enable', 'disable', 'forceLogout') then
    raise exception 'unknown action' using errcode = '22023';
  end if;
  v_reason := case when p_action in ('disable', 'forceLogout') then private.reason(p_reason) end;
  select username into v_username from public.profiles where id = p_user_id for update;
  if not found then
    raise exception 'no such user' using errcode = 'P0002';
  end if;
  if p_action in ('disable', 'forceLogout') and p_user_id = auth.uid() then
    raise exception 'administrators cannot do this to their own account' using errcode = '22023';
  end if;
  if p_action = 'unlock' then
    update public.profiles set locked_at = null, failed_logins = 0, updated_at = now() where id = p_user_id;
  elsif p_action = 'enable' then
    update public.profiles set disabled_at = null, updated_at = now() where id = p_user_id;
  else
    if p_action = 'disable' then
      update public.profiles set disabled_at = coalesce(disabled_at, now()), updated_at = now() where id = p_user_id;
      perform private.keep_an_administrator();
    else
      insert into public.login_events (user_id, username, event) values (p_user_id, v_username, 'forced_logout');
    end if;
    delete from auth.sessions where user_id = p_user_id;
  end if;
  perform private.audit('user.' || p_action, 'profiles', p_user_id::text, v_reason);
end $$;

-- Ten new recovery codes for the calling administrator; the earlier ones stop working. Each code is four groups
-- of four characters of an alphabet without I, L, O and U, so that a typed code is easy to read back.
create function public.admin_generate_recovery_codes(p_reason text, p_level2_password text) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  c_alphabet constant text := '0123456789ABCDEFGHJKMNPQRSTVWXYZ';
  v_reason text := private.reason(p_reason, 1, true);
  v_hash text;
  v_bytes bytea;
  v_plain text;
  v_codes text[] := '{}';
  v_at timestamptz := now();
begin
  perform private.require_admin();
  if p_level2_password is not null then
    select password_hash into v_hash from private.level2_passwords where user_id = auth.uid();
    if v_hash is null or extensions.crypt(p_level2_password, v_hash) <> v_hash then
      perform private.refuse('LEVEL2_INVALID');
    end if;
  end if;
  delete from private.recovery_codes where user_id = auth.uid();
  for i in 1..10 loop
    v_bytes := extensions.gen_random_bytes(16);
    v_plain := '';
    for j in 0..15 loop
      v_plain := v_plain || substr(c_alphabet, (get_byte(v_bytes, j) % 32) + 1, 1);
    end loop;
    insert into private.recovery_codes (user_id, code_sha256, created_at)
      values (auth.uid(), private.recovery_code_sha256(v_plain), v_at);
    v_codes := v_codes || (substr(v_plain, 1, 4) || '-' || substr(v_plain, 5, 4) || '-' || substr(v_plain, 9, 4)
                           || '-' || substr(v_plain, 13, 4));
  end loop;
  perform private.audit('recovery_codes.generate', 'profiles', auth.uid()::text, v_reason);
  return jsonb_build_object('codes', to_jsonb(v_codes), 'createdAt', v_at);
end $$;

create function public.admin_recovery_status() returns jsonb language plpgsql stable security definer
set search_path = '' as $$
begin
  perform private.require_admin();
  return (select jsonb_build_object('total', count(*), 'unused', count(*) filter (where used_at is null),
                                    'createdAt', max(created_at))
          from private.recovery_codes where user_id = auth.uid());
end $$;

-- AI providers. A key goes into private.provider_keys and only its last four characters are shown again.
create function private.provider_row(p_id uuid) returns jsonb language sql stable set search_path = '' as $$
  select jsonb_build_object('id', a.id, 'provider', a.provider, 'label', a.label, 'base_url', a.base_url,
    'key_last4', a.key_last4, 'status', a.status, 'last_tested_at', a.last_tested_at,
    'last_message', a.last_message, 'created_at', a.created_at)
  from public.ai_providers a where a.id = p_id
$$;

create function private.check_api_key(p_api_key text) returns void language plpgsql immutable set search_path = '' as $$
begin
  if p_api_key is null or p_api_key !~ '^[!-~]+$' or char_length(p_api_key) not between 8 and 512 then
    raise exception 'an API key is 8 to 512 visible ASCII characters' using errcode = '22023';
  end if;
end $$;

create function public.admin_add_provider(p_provider text, p_label text, p_api_key text, p_base_url text)
returns jsonb language plpgsql security definer set search_path = '' as $$
declare
  v_id uuid;
begin
  perform private.require_admin();
  perform private.check_api_key(p_api_key);
  if (p_provider = 'azure_openai') <> (p_base_url is not null) then
    raise exception 'an address is given for Azure OpenAI only, and always for it' using errcode = '22023';
  end if;
  if p_base_url is not null and p_base_url !~ '^https://[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?\.openai\.azure\.com$' then
    raise exception 'not the secure address of an Azure OpenAI resource' using errcode = '22023';
  end if;
  insert into public.ai_providers (provider, label, base_url, key_last4)
    values (p_provider, btrim(p_label), p_base_url, right(p_api_key, 4)) returning id into v_id;
  insert into private.provider_keys (provider_id, api_key) values (v_id, p_api_key);
  perform private.audit('ai_provider.add', 'ai_providers', v_id::text, null,
    jsonb_build_object('provider', p_provider, 'label', btrim(p_label)));
  return private.provider_row(v_id);
end $$;

create function public.admin_replace_provider_key(p_provider_id uuid, p_api_key text) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  v_status text;
begin
  perform private.require_admin();
  perform private.check_api_key(p_api_key);
  select status into v_status from public.ai_providers where id = p_provider_id for update;
  if not found then
    raise exception 'no such provider' using errcode = 'P0002';
  end if;
  if v_status = 'revoked' then
    raise exception 'a revoked provider stays revoked; add it again' using errcode = '22023';
  end if;
  update public.ai_providers set key_last4 = right(p_api_key, 4), status = 'untested', last_tested_at = null,
    last_message = null where id = p_provider_id;
  insert into private.provider_keys (provider_id, api_key) values (p_provider_id, p_api_key)
  on conflict (provider_id) do update set api_key = excluded.api_key;
  perform private.audit('ai_provider.replace_key', 'ai_providers', p_provider_id::text, null);
  return private.provider_row(p_provider_id);
end $$;

create function public.admin_revoke_provider(p_provider_id uuid, p_reason text) returns void
language plpgsql security definer set search_path = '' as $$
declare
  v_reason text := private.reason(p_reason, 1);
begin
  perform private.require_admin();
  update public.ai_providers set status = 'revoked' where id = p_provider_id;
  if not found then
    raise exception 'no such provider' using errcode = 'P0002';
  end if;
  delete from private.provider_keys where provider_id = p_provider_id;
  perform private.audit('ai_provider.revoke', 'ai_providers', p_provider_id::text, v_reason);
end $$;

-- The key of a provider for its test; secret key only, so a page never reads a key back.
create function public.svc_provider_for_test(p_provider_id uuid) returns jsonb language sql stable security definer
set search_path = '' as $$
  select jsonb_build_object('provider', a.provider, 'baseUrl', a.base_url, 'apiKey', k.api_key,
    'model', (select m.model_id from public.model_prices m
              where m.provider = a.provider and m.model_id is not null
              order by (m.tier = 'economy') desc, m.classifier desc, m.updated_at desc limit 1))
  from public.ai_providers a left join private.provider_keys k on k.provider_id = a.id
  where a.id = p_provider_id and a.status <> 'revoked'
$$;

create function public.admin_record_key_test(p_provider_id uuid, p_status text, p_message text) returns void
language plpgsql security definer set search_path = '' as $$
begin
  perform private.require_admin();
  if p_status not in ('active', 'error') then
    raise exception 'status must be active or error' using errcode = '22023';
  end if;
  update public.ai_providers set status = p_status, last_message = p_message, last_tested_at = now()
    where id = p_provider_id and status <> 'revoked';
  if not found then
    raise exception 'no such provider' using errcode = 'P0002';
  end if;
  perform private.audit('ai_provider.test', 'ai_providers', p_provider_id::text, null,
    jsonb_build_object('status', p_status));
end $$;

-- Each domain's route goes to the provider's priced model of the domain's tier; tiers without one are named.
create function public.admin_apply_tier_defaults(p_provider_id uuid) returns jsonb language plpgsql security definer
set search_path = '' as $$
declare
  v_provider text;
  v_set integer;
  v_missing text[];
begin
  perform private.require_admin();
  select provider into v_provider from public.ai_providers where id = p_provider_id and status <> 'revoked';
  if not found then
    raise exception 'no such provider' using errcode = 'P0002';
  end if;
  with models as (
    select distinct on (m.tier) m.tier, m.model_id from public.model_prices m
    where m.provider = v_provider and not m.classifier and m.model_id is not null
    order by m.tier, m.updated_at desc
  ), upserted as (
    insert into public.ai_routes (scope, scope_id, provider_id, model)
      select 'domain', d.id, p_provider_id, models.model_id from public.domains d join models on models.tier = d.default_tier
    on conflict (scope, coalesce(scope_id, '')) do update set provider_id = excluded.provider_id, model = excluded.model,
      updated_at = now()
    returning 1
  )
  select count(*) into v_set from upserted;
  select coalesce(array_agg(t order by t), '{}') into v_missing from unnest(array['economy', 'premium', 'standard']) t
    where not exists (select 1 from public.model_prices m where m.provider = v_provider and m.tier = t
                        and not m.classifier and m.model_id is not null);
  perform private.audit('ai_routes.tier_defaults', 'ai_providers', p_provider_id::text, null,
    jsonb_build_object('routesSet', v_set, 'missingTiers', to_jsonb(v_missing)));
  return jsonb_build_object('routesSet', v_set, 'missingTiers', to_jsonb(v_missing));
end $$;

-- Settings: domain switches, routes, budgets, prices and the exchange rate.
create function public.admin_set_domain_enabled(p_domain_id text, p_enabled boolean, p_reason text) returns void
language plpgsql security definer set search_path = '' as $$
declare
  v_reason text := private.reason(p_reason, 3, true);
begin
  perform private.require_admin();
  if p_enabled is null then
    raise exception 'enabled must be true or false' using errcode = '22023';
  end if;
  update public.domains set enabled = p_enabled where id = p_domain_id;
  if not found then
    raise exception 'no such domain' using errcode = 'P0002';
  end if;
  perform private.audit(case when p_enabled then 'domain.enable' else 'domain.disable' end, 'domains', p_domain_id, v_reason);
end $$;

-- The scope's target must exist: a domain code for "domain", a user id for "user", nothing for the rest.
create function private.check_scope(p_scope text, p_scope_id text, p_company text) returns void language plpgsql stable
set search_path = '' as $$
begin
  if p_scope = p_company then
    if p_scope_id is not null then
      raise exception 'this scope has no id' using errcode = '22023';
    end if;
  elsif p_scope = 'domain' then
    if not exists (select 1 from public.domains d where d.id = p_scope_id) then
      raise exception 'unknown domain' using errcode = '22023';
    end if;
  elsif p_scope = 'user' then
    if p_scope_id !~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'
       or not exists (select 1 from public.profiles p where p.id = p_scope_id::uuid) then
      raise exception 'unknown user' using errcode = '22023';
    end if;
  else
    raise exception 'unknown scope' using errcode = '22023';
  end if;
end $$;

create function private.usable_provider(p_id uuid) returns boolean language sql stable set search_path = '' as $$
  select exists (select 1 from public.ai_providers a where a.id = p_id and a.status <> 'revoked')
$$;

create function public.admin_set_route(
  p_scope text, p_scope_id text, p_provider_id uuid, p_model text, p_classifier_provider_id uuid,
  p_classifier_model text, p_max_output_tokens integer, p_temperature numeric
) returns jsonb language plpgsql security definer set search_path = '' as $$
declare
  v_id uuid;
begin
  perform private.require_admin();
  perform private.check_scope(p_scope, p_scope_id, 'default');
  if not private.usable_provider(p_provider_id)
     or (p_classifier_provider_id is not null and not private.usable_provider(p_classifier_provider_id)) then
    raise exception 'unknown or revoked provider' using errcode = '22023';
  end if;
  if p_temperature is not null and p_temperature <> round(p_temperature, 2) then
    raise exception 'temperature has at most two decimals' using errcode = '22023';
  end if;
  insert into public.ai_routes (scope, scope_id, provider_id, model, classifier_provider_id, classifier_model,
                                max_output_tokens, temperature)
    values (p_scope, p_scope_id, p_provider_id, btrim(p_model), p_classifier_provider_id, btrim(p_classifier_model),
            p_max_output_tokens, p_temperature)
  on conflict (scope, coalesce(scope_id, '')) do update set provider_id = excluded.provider_id,
    model = excluded.model, classifier_provider_id = excluded.classifier_provider_id,
    classifier_model = excluded.classifier_model, max_output_tokens = excluded.max_output_tokens,
    temperature = excluded.temperature, updated_at = now()
  returning id into v_id;
  perform private.audit('ai_route.set', 'ai_routes', v_id::text, null,
    jsonb_build_object('scope', p_scope, 'scopeId', p_scope_id, 'model', btrim(p_model)));
  return jsonb_build_object('routeId', v_id);
end $$;

create function public.admin_delete_route(p_route_id uuid, p_reason text) returns void
language plpgsql security definer set search_path = '' as $$
declare
  v_reason text := private.reason(p_reason);
begin
  perform private.require_admin();
  delete from public.ai_routes where id = p_route_id;
  if not found then
    raise exception 'no such route' using errcode = 'P0002';
  end if;
  perform private.audit('ai_route.delete', 'ai_routes', p_route_id::text, v_reason);
end $$;

create function public.admin_set_budget(
  p_scope text, p_scope_id text, p_daily_tokens bigint, p_user_daily_tokens bigint, p_monthly_cost_limit numeric,
  p_currency text, p_alert_pcts integer[], p_limit_action text
) returns jsonb language plpgsql security definer set search_path = '' as $$
declare
  v_id uuid;
begin
  perform private.require_admin();
  perform private.check_scope(p_scope, p_scope_id, 'client');
  if p_alert_pcts is null or cardinality(p_alert_pcts) not between 1 and 4
     or exists (select 1 from generate_subscripts(p_alert_pcts, 1) i where i > 1 and p_alert_pcts[i] <= p_alert_pcts[i - 1])
     or array_position(p_alert_pcts, null) is not null then
    raise exception 'alert percentages are 1 to 4 rising values' using errcode = '22023';
  end if;
  if p_monthly_cost_limit is not null and p_monthly_cost_limit <> round(p_monthly_cost_limit, 2) then
    raise exception 'a cost has at most two decimals' using errcode = '22023';
  end if;
  insert into public.budgets (scope, scope_id, daily_tokens, user_daily_tokens, monthly_cost_limit, currency,
                              alert_pcts, limit_action)
    values (p_scope, p_scope_id, p_daily_tokens, p_user_daily_tokens, p_monthly_cost_limit, p_currency, p_alert_pcts,
            p_limit_action)
  on conflict (scope, coalesce(scope_id, '')) do update set daily_tokens = excluded.daily_tokens,
    user_daily_tokens = excluded.user_daily_tokens, monthly_cost_limit = excluded.monthly_cost_limit,
    currency = excluded.currency, alert_pcts = excluded.alert_pcts, limit_action = excluded.limit_action,
    updated_at = now()
  returning id into v_id;
  perform private.audit('budget.set', 'budgets', v_id::text, null,
    jsonb_build_object('scope', p_scope, 'scopeId', p_scope_id));
  return jsonb_build_object('budgetId', v_id);
end $$;

create function public.admin_delete_budget(p_budget_id uuid, p_reason text) returns void
language plpgsql security definer set search_path = '' as $$
declare
  v_reason text := private.reason(p_reason);
begin
  perform private.require_admin();
  delete from public.budgets where id = p_budget_id;
  if not found then
    raise exception 'no such budget' using errcode = 'P0002';
  end if;
  perform private.audit('budget.delete', 'budgets', p_budget_id::text, v_reason);
end $$;

create function public.admin_set_price(
  p_id uuid, p_provider text, p_model_id text, p_display_name text, p_tier text, p_classifier boolean,
  p_input numeric, p_cached_input numeric, p_output numeric
) returns jsonb language plpgsql security definer set search_path = '' as $$
declare
  v_id uuid;
begin
  perform private.require_admin();
  if p_classifier is null
     or exists (select 1 from unnest(array[p_input, p_cached_input, p_output]) v where v is not null and v <> round(v, 4)) then
    raise exception 'prices have at most four decimals' using errcode = '22023';
  end if;
  if p_id is null then
    insert into public.model_prices (provider, model_id, display_name, tier, classifier, input_per_mtok,
                                     cached_input_per_mtok, output_per_mtok)
      values (p_provider, btrim(p_model_id), btrim(p_display_name), p_tier, p_classifier, p_input, p_cached_input, p_output)
      returning id into v_id;
  else
    update public.model_prices set provider = p_provider, model_id = btrim(p_model_id),
      display_name = btrim(p_display_name), tier = p_tier, classifier = p_classifier, input_per_mtok = p_input,
      cached_input_per_mtok = p_cached_input, output_per_mtok = p_output, updated_at = now()
      where id = p_id returning id into v_id;
    if v_id is null then
      raise exception 'no such price' using errcode = 'P0002';
    end if;
  end if;
  perform private.audit('model_price.set', 'model_prices', v_id::text, null,
    jsonb_build_object('provider', p_provider, 'modelId', p_model_id));
  return jsonb_build_object('priceId', v_id);
end $$;

create function public.admin_set_usd_inr_rate(p_rate numeric) returns void language plpgsql security definer
set search_path = '' as $$
begin
  perform private.require_admin();
  if p_rate is null or p_rate <> round(p_rate, 4) then
    raise exception 'the rate has at most four decimals' using errcode = '22023';
  end if;
  update public.tenant_settings set usd_inr_rate = p_rate, updated_at = now();
  perform private.audit('settings.usd_inr_rate', 'tenant_settings', null, null, jsonb_build_object('rate', p_rate));
end $$;

revoke all on function private.audit(text, text, text, text, jsonb), private.reason(text, integer, boolean),
  private.refuse(text), private.check_account(text, text), private.keep_an_administrator(),
  private.provider_row(uuid), private.check_api_key(text), private.check_scope(text, text, text),
  private.usable_provider(uuid) from public;
revoke all on function public.svc_provider_for_test(uuid) from public, anon, authenticated;
grant execute on function public.svc_provider_for_test(uuid) to service_role;

do $$
declare
  v_signature text;
begin
  foreach v_signature in array array[
    'admin_caller()', 'admin_list_users()',
    'admin_create_user(uuid, text, text, text, text, bigint, text)', 'admin_update_user(text, uuid, jsonb)',
    'admin_set_password(uuid, text, text)', 'admin_set_level2(uuid, text, text)', 'admin_set_access(text, uuid, text)',
    'admin_generate_recovery_codes(text, text)', 'admin_recovery_status()',
    'admin_add_provider(text, text, text, text)', 'admin_replace_provider_key(uuid, text)',
    'admin_revoke_provider(uuid, text)', 'admin_record_key_test(uuid, text, text)', 'admin_apply_tier_defaults(uuid)',
    'admin_set_domain_enabled(text, boolean, text)',
    'admin_set_route(text, text, uuid, text, uuid, text, integer, numeric)', 'admin_delete_route(uuid, text)',
    'admin_set_budget(text, text, bigint, bigint, numeric, text, integer[], text)', 'admin_delete_budget(uuid, text)',
    'admin_set_price(uuid, text, text, text, text, boolean, numeric, numeric, numeric)', 'admin_set_usd_inr_rate(numeric)'
  ] loop
    execute format('revoke all on function public.%s from public, anon', v_signature);
    execute format('grant execute on function public.%s to authenticated', v_signature);
  end loop;
end $$;
